#include "cli_files.h"

#include <map>
#include <sstream>

#include "bound/lower_bound.h"
#include "io/problem_forms.h"

namespace tolvane::cli {
namespace {

// How the completion offers an option's value: its name in the table of options, and what the
// completion does with the word after the option (nothing for a flag, a list or a number).
struct TValueKind {
  const char* Name;
  const char* Action;
};
constexpr TValueKind kFlag{"flag", ""};
constexpr TValueKind kFile{"file", "      _filedir\n"};
constexpr TValueKind kFolder{"folder", "      _filedir -d\n"};
constexpr TValueKind kThreads{"threads",
                              "      COMPREPLY=($(compgen -W \"$(seq 1 \"$(nproc 2>/dev/null || "
                              "echo 1)\")\" -- \"$cur\"))\n"};
constexpr TValueKind kChoices{"choices", ""};
constexpr TValueKind kValue{"value", ""};

const TValueKind& ValueKind(const TOptionSpec& option) {
  if (!option.TakesValue) return kFlag;
  if (!option.Choices.empty()) return kChoices;
  if (option.TypeName == "FILE" || option.TypeName == "PART...") return kFile;
  if (option.TypeName == "DIR") return kFolder;
  if (option.TypeName == "T") return kThreads;
  return kValue;
}

std::string Joined(const std::vector<std::string>& words, const std::string& between) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
  return text;
}

// Text for roff: a hyphen as \- (a minus sign, as options are written).
std::string Roff(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '-' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Names in bold, joined by commas and "and", the last followed by after: ".BR a ,\n.B b\nand\n
// .BR c .\n".
std::string RoffNames(const std::vector<std::string>& names, const std::string& after) {
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const bool last = k + 1 == names.size();
    if (last && k > 0) text += "and\n";
    const std::string follows = last ? after : (k + 2 < names.size() ? "," : "");
    text += follows.empty() ? ".B " + Roff(names[k]) + "\n"
                            : ".BR " + Roff(names[k]) + " " + follows + "\n";
  }
  return text;
}

// ".RB [ \-\-option\~a | b | c ]": an option with its values in a synopsis.
std::string RoffSynopsis(const std::string& option, const std::vector<std::string>& values) {
  std::string text = ".RB [ " + Roff(option) + "\\~";
  for (std::size_t k = 0; k < values.size(); ++k) text += (k > 0 ? " | " : "") + Roff(values[k]);
  return text + " ]\n";
}

std::string MethodList() {
  std::string text = "Which lower bound to compute:\n";
  std::vector<std::string> rising;
  std::vector<std::string> quick;
  std::vector<std::string> symmetric;
  const auto methods = BoundMethods();
  for (const TBoundMethodInfo& info : methods) {
    text += ".B " + Roff(info.Name) + "\n(" + Roff(info.Help) + ")" +
            (&info == &methods.back() ? "" : ",") + "\n";
    (info.Rises ? rising : quick).emplace_back(info.Name);
    if (info.NeedsSymmetric) symmetric.emplace_back(info.Name);
  }
  text += "or\n.B " + Roff(BoundMethodName(TBoundMethod::Best)) +
          "\n(the highest of them within\n.BR \\-\\-seconds ;\nthe default).\n";
  if (!rising.empty()) {
    text += RoffNames(rising, "") + (rising.size() > 1 ? "are" : "is") +
            " anytime: a signal ends " + (rising.size() > 1 ? "them" : "it") +
            " with the bound certified so far.\n";
  }
  if (!symmetric.empty()) {
    text += RoffNames(symmetric, "") + "need\n.I C\nor\n.I D\nto be symmetric and " +
            (symmetric.size() > 1 ? "are" : "is") + " refused otherwise.\n";
  }
  text += ".B improve\nand\n.B solve\nstart from the highest of\n" +
          RoffNames(quick, rising.empty() ? "." : ",");
  if (!rising.empty()) {
    text +=
        "and with a time limit raise it by\n" + RoffNames(rising, "") + "working beside them.\n";
  }
  return text;
}

std::string FormList() {
  std::string text;
  const auto forms = ProblemForms();
  for (std::size_t k = 0; k < forms.size(); ++k) {
    const bool last = k + 1 == forms.size();
    if (last && k > 0) text += "or\n";
    text += ".B " + Roff(forms[k].Name) + "\n(" + Roff(forms[k].Text) +
            (k == 0 ? ", the default" : "") + ")" +
            (last                   ? "."
             : k + 2 < forms.size() ? ","
                                    : "") +
            "\n";
  }
  return text;
}

}  // namespace

std::string BashCompletion(const std::vector<TVerbSpec>& verbs) {
  std::vector<std::string> names;
  names.reserve(verbs.size());
  for (const TVerbSpec& verb : verbs) names.push_back(verb.Name);
  // Each option's value, by its name: every verb that takes the option takes it alike.
  std::map<std::string, const TOptionSpec*> valued;
  for (const TVerbSpec& verb : verbs) {
    for (const TOptionSpec& option : verb.Options) {
      if (option.TakesValue) valued.emplace(option.Name, &option);
    }
  }
  std::ostringstream out;
  out << "# bash completion for tolvane-cli: commands, each command's options, file names.\n"
         "# Made by the build from the options the tool takes (tolvane-cli --bash-completion).\n"
         "\n"
         "_tolvane_cli() {\n"
         "  local cur prev words cword split\n"
         "  _init_completion -s || return\n"
         "\n"
         "  local commands=\""
      << Joined(names, " ")
      << "\"\n"
         "  local command=\"\" i\n"
         "  for ((i = 1; i < cword; i++)); do\n"
         "    case ${words[i]} in\n"
         "      --) break ;;\n"
         "      "
      << Joined(names, " | ")
      << ")\n"
         "        command=${words[i]}\n"
         "        break\n"
         "        ;;\n"
         "    esac\n"
         "  done\n"
         "  if [[ -z $command ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$commands --help --version\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "\n"
         "  # After \"--\" every word is a file name.\n"
         "  for ((i = i + 1; i < cword; i++)); do\n"
         "    if [[ ${words[i]} == -- ]]; then\n"
         "      _filedir\n"
         "      return\n"
         "    fi\n"
         "  done\n"
         "\n"
         "  case $prev in\n";
  // The options whose values are a list, one case each; the others grouped by how their value
  // is completed.
  for (const auto& [name, option] : valued) {
    if (&ValueKind(*option) != &kChoices) continue;
    out << "    " << name << ")\n      COMPREPLY=($(compgen -W \"" << Joined(option->Choices, " ")
        << "\" -- \"$cur\"))\n      return\n      ;;\n";
  }
  for (const TValueKind* kind : {&kFile, &kFolder, &kThreads, &kValue}) {
    std::vector<std::string> options;
    for (const auto& [name, option] : valued) {
      if (&ValueKind(*option) == kind) options.push_back(name);
    }
    if (options.empty()) continue;
    out << "    " << Joined(options, " | ") << ")\n" << kind->Action << "      return\n      ;;\n";
  }
  out << "  esac\n"
         "  $split && return\n"
         "\n"
         "  if [[ $cur == -* ]]; then\n"
         "    local options excluding=\"\"\n"
         "    case $command in\n";
  for (const TVerbSpec& verb : verbs) {
    std::vector<std::string> options;
    std::vector<std::string> excluding;
    for (const TOptionSpec& option : verb.Options) {
      options.push_back(option.Name);
      for (const std::string& other : option.Excludes)
        excluding.push_back(option.Name + ":" + other);
    }
    out << "      " << verb.Name << ") options=\"" << Joined(options, " ") << "\"";
    if (!excluding.empty()) out << " excluding=\"" << Joined(excluding, " ") << "\"";
    out << " ;;\n";
  }
  out << "    esac\n"
         "    # Options already given are not offered again, nor those they exclude.\n"
         "    local word pair given=\" ${words[*]:1:cword-1} \" offered=\"\"\n"
         "    for word in $options --help; do\n"
         "      [[ $given == *\" $word \"* || $given == *\" $word=\"* ]] && continue\n"
         "      for pair in $excluding; do\n"
         "        [[ ${pair#*:} == \"$word\" && $given == *\" ${pair%%:*}\"[\\ =]* ]] && continue "
         "2\n"
         "      done\n"
         "      offered+=\" $word\"\n"
         "    done\n"
         "    COMPREPLY=($(compgen -W \"$offered\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  _filedir\n"
         "}\n"
         "\n"
         "complete -F _tolvane_cli tolvane-cli\n";
  return out.str();
}

std::string OptionTable(const std::vector<TVerbSpec>& verbs) {
  std::string table;
  for (const TVerbSpec& verb : verbs) table += "verb " + verb.Name + "\n";
  for (const TVerbSpec& verb : verbs) {
    for (const TOptionSpec& option : verb.Options) {
      table += "option " + verb.Name + " " + option.Name + " " + ValueKind(option).Name;
      for (const std::string& choice : option.Choices) table += " " + choice;
      table += "\n";
    }
  }
  for (const TVerbSpec& verb : verbs) {
    for (const TOptionSpec& option : verb.Options) {
      for (const std::string& other : option.Excludes)
        table += "exclude " + verb.Name + " " + option.Name + " " + other + "\n";
    }
  }
  return table;
}

TManualPage ManualPage(std::string_view source) {
  const std::map<std::string, std::string> lists = {
      {"method-synopsis", RoffSynopsis("--method", BoundMethodNames())},
      {"method-list", MethodList()},
      {"form-synopsis", RoffSynopsis("--to", ProblemFormNames())},
      {"form-list", FormList()},
  };
  constexpr std::string_view kMark = ".\\\" @list ";
  TManualPage page;
  std::istringstream in{std::string(source)};
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(kMark, 0) != 0) {
      page.Text += line + "\n";
      continue;
    }
    const std::string name = line.substr(kMark.size());
    const auto list = lists.find(name);
    if (list == lists.end()) {
      page.Fault = "no list named '" + name + "'";
      return page;
    }
    page.Text += list->second;
  }
  return page;
}

}  // namespace tolvane::cli
