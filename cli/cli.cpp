#include "cli.h"

#include <signal.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <new>
#include <sstream>

#include <CLI/CLI.hpp>

#include "bound/lower_bound.h"
#include "cli_files.h"
#include "cli_output.h"
#include "commands.h"
#include "io/problem_forms.h"
#include "problem/result.h"
#include "search_terminal.h"

namespace tolvane::cli {
namespace {

// How often args give the option name, as "--name V" or "--name=V", before any "--".
int TimesGiven(const std::vector<std::string>& args, const std::string& name) {
  int times = 0;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == name || arg.rfind(name + "=", 0) == 0) ++times;
  }
  return times;
}

// CLI11's own wording of a parse error, in the tool's: what the user did wrong.
std::string Describe(const CLI::ParseError& error, const std::vector<std::string>& args) {
  const std::string what = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    const std::string name = what.substr(0, what.find(':'));
    if (TimesGiven(args, name) > 1) return "option " + name + " given twice";
    return "option " + name + " needs a value";
  }
  return what;
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT (Ctrl+C)";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

// The tool with every verb, as RunCli parses with it.
struct TTool {
  CLI::App App{"Places elements on positions so that connected elements lie close together.",
               std::string(kProgram)};
  std::vector<TCommand> Commands;
  bool Version = false;
  // What the build makes from the options (cli_files.h); hidden from the help.
  bool BashCompletion = false;
  bool OptionTable = false;
  std::string ManualPage;

  TTool() {
    App.require_subcommand(0, 1);
    App.add_flag("--version", Version, "print the name and version");
    App.add_flag("--bash-completion", BashCompletion)->group("");
    App.add_flag("--option-table", OptionTable)->group("");
    App.add_option("--manual-page", ManualPage)->group("");
    Commands = {AddPlaceCommand(App), AddConvertCommand(App), AddImproveCommand(App),
                AddSolveCommand(App), AddBoundCommand(App),   AddMergeCommand(App)};
    for (const TCommand& command : Commands) command.App->allow_extras();
  }
};

// The values an option takes from a registry, by its name.
std::vector<std::string> ChoicesOf(const std::string& option) {
  if (option == "--method") return BoundMethodNames();
  if (option == "--to") return ProblemFormNames();
  return {};
}

// The options a verb refuses beside this one (its own check, so that its message is the verb's).
std::vector<std::string> ExcludedBy(const std::string& verb, const std::string& option) {
  if (verb != "improve") return {};
  if (option == "--seconds") return {"--iterations"};
  if (option == "--iterations") return {"--seconds"};
  return {};
}

// The manual page made from its source page at path.
int WriteManualPage(const std::string& path, std::ostream& out, std::ostream& err) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return InputError(err, path, "cannot open the manual page's source");
  std::ostringstream source;
  source << in.rdbuf();
  if (in.bad()) return InputError(err, path, "cannot read the manual page's source");
  const TManualPage page = ManualPage(source.str());
  if (!page.Fault.empty()) return InputError(err, path, page.Fault);
  out << page.Text;
  return kExitOk;
}

}  // namespace

std::vector<TVerbSpec> CliSpec() {
  const TTool tool;
  std::vector<TVerbSpec> verbs;
  for (const TCommand& command : tool.Commands) {
    TVerbSpec verb{command.App->get_name(), {}};
    for (const CLI::Option* option : command.App->get_options()) {
      const std::string name = option->get_name();
      if (!option->nonpositional() || name == "--help" || name == "-h,--help") continue;
      const std::string typeName = option->get_type_name();
      const std::string longName =
          option->get_lnames().empty() ? name : "--" + option->get_lnames()[0];
      verb.Options.push_back({longName, option->get_expected_max() > 0,
                              typeName.substr(0, typeName.find(':')), ChoicesOf(longName),
                              ExcludedBy(verb.Name, longName)});
    }
    verbs.push_back(std::move(verb));
  }
  return verbs;
}

int RunGuarded(const std::function<int(std::ostream&, std::ostream&)>& run, std::ostream& out,
               std::ostream& err) {
  try {
    return run(out, err);
  } catch (const std::bad_alloc&) {
    err << kProgram << ": out of memory\n";
    return kExitBadInput;
  } catch (...) {
    const char* what = ExceptionText(std::current_exception());
    err << kProgram << ": internal error: " << (what != nullptr ? what : "unknown exception")
        << " (a fault of the program, not of the input; please report it)\n";
    return kExitInternal;
  }
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TTool built;
  CLI::App& tool = built.App;
  const std::vector<TCommand>& commands = built.Commands;
  const bool& version = built.Version;

  if (args.empty()) return UsageError(err, "no command given");
  if (args.front() == "help") return RunCli({"--help"}, out, err);
  if (args.front().rfind('-', 0) != 0 &&
      std::none_of(commands.begin(), commands.end(),
                   [&](const TCommand& c) { return c.App->get_name() == args.front(); })) {
    return UsageError(err, "unknown command '" + args.front() + "'");
  }

  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them so
  try {
    tool.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    const bool inCommand = std::any_of(commands.begin(), commands.end(),
                                       [](const TCommand& c) { return c.App->parsed(); });
    if (!inCommand) out << Usage() << "\n";
    out << tool.help();
    return kExitOk;
  } catch (const CLI::ParseError& error) {
    return UsageError(err, Describe(error, args));
  }
  if (version) {
    out << kProgram << " " << TOLVANE_VERSION << "\n";
    return kExitOk;
  }
  if (built.BashCompletion) {
    out << BashCompletion(CliSpec());
    return kExitOk;
  }
  if (built.OptionTable) {
    out << OptionTable(CliSpec());
    return kExitOk;
  }
  if (!built.ManualPage.empty()) return WriteManualPage(built.ManualPage, out, err);
  for (const TCommand& command : commands) {
    if (!command.App->parsed()) continue;
    const std::vector<std::string> extras = command.App->remaining();
    if (!extras.empty()) return UsageError(err, "unknown option " + extras.front());
    // One guard for every verb: a signal ends the verb's work, its result so far is printed,
    // and the status says which signal stopped it.
    const TInterruptGuard signals;
    const int status = StatusAfterSignal(RunGuarded(command.Run, out, err));
    if (const int signal = TInterruptGuard::Signal(); signal != 0) {
      out.flush();
      err << kProgram << ": stopped by " << SignalName(signal) << "\n";
    }
    return status;
  }
  return UsageError(err, "no command given");
}

}  // namespace tolvane::cli
