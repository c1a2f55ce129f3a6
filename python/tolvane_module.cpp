// The compiled half of the Python module: the core's search, proof, bound, reader and writers
// over flat int64 matrices. The Python layer (tolvane/__init__.py) checks and converts what the
// user passes and shapes the results as scipy does; this file only calls the core, with the GIL
// released while a method runs.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bound/lower_bound.h"
#include "exact/qap_exact.h"
#include "exact/search_then_prove.h"
#include "io/atomic_file.h"
#include "io/problem_forms.h"
#include "io/problem_reader.h"
#include "problem/fixed_pairs.h"
#include "problem/placement.h"
#include "problem/qap_instance.h"
#include "problem/qap_work_form.h"
#include "run/run_control.h"
#include "search/frank_wolfe_start.h"
#include "search/qap_search.h"
#include "usecases/search_placement.h"

namespace py = pybind11;

namespace tolvane::python {
namespace {

using TMatrix = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

// How often the user's callback hears of the run at most (the run reports every 50 ms).
constexpr double kCallbackInterval = 0.1;

using TIndices = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

// One matrix as the Python layer hands it over: a dense n x n array, or a sparse one as the
// tuple (n, rows, columns, values) of its non-zero entries, which fills the core's dense
// matrix directly (no dense copy on the Python side).
struct TMatrixInput {
  py::ssize_t Size = 0;
  std::optional<TMatrix> Dense;
  TIndices Rows, Columns, Values;
};

TMatrixInput ReadMatrixInput(const py::object& value, const char* name) {
  TMatrixInput input;
  if (py::isinstance<py::tuple>(value)) {
    const auto parts = value.cast<py::tuple>();
    if (parts.size() != 4) {
      throw py::value_error(std::string(name) + ": a sparse matrix is (n, rows, columns, values)");
    }
    input.Size = parts[0].cast<py::ssize_t>();
    input.Rows = parts[1].cast<TIndices>();
    input.Columns = parts[2].cast<TIndices>();
    input.Values = parts[3].cast<TIndices>();
    if (input.Rows.ndim() != 1 || input.Columns.ndim() != 1 || input.Values.ndim() != 1 ||
        input.Rows.size() != input.Values.size() || input.Columns.size() != input.Values.size()) {
      throw py::value_error(std::string(name) +
                            ": the rows, columns and values of a sparse matrix must be 1-D "
                            "arrays of one length");
    }
    return input;
  }
  TMatrix dense = value.cast<TMatrix>();
  if (dense.ndim() != 2 || dense.shape(0) != dense.shape(1)) {
    throw py::value_error("A and B must be square matrices of the same size");
  }
  input.Size = dense.shape(0);
  input.Dense = std::move(dense);
  return input;
}

// The n x n row-major matrix of an input.
std::vector<std::int64_t> Filled(const TMatrixInput& input, const char* name) {
  if (input.Dense) return {input.Dense->data(), input.Dense->data() + input.Dense->size()};
  const auto n = static_cast<std::size_t>(input.Size);
  std::vector<std::int64_t> cells(n * n, 0);
  const std::int64_t* rows = input.Rows.data();
  const std::int64_t* columns = input.Columns.data();
  const std::int64_t* values = input.Values.data();
  for (py::ssize_t k = 0; k < input.Values.size(); ++k) {
    if (rows[k] < 0 || rows[k] >= input.Size || columns[k] < 0 || columns[k] >= input.Size) {
      throw py::value_error(std::string(name) + ": a sparse entry at (" + std::to_string(rows[k]) +
                            ", " + std::to_string(columns[k]) + ") lies outside " +
                            std::to_string(input.Size) + " x " + std::to_string(input.Size));
    }
    cells[static_cast<std::size_t>(rows[k]) * n + static_cast<std::size_t>(columns[k])] +=
        values[k];
  }
  return cells;
}

TQapInstance MakeInstance(const py::object& aValue, const py::object& bValue) {
  const TMatrixInput a = ReadMatrixInput(aValue, "A");
  const TMatrixInput b = ReadMatrixInput(bValue, "B");
  if (a.Size != b.Size) throw py::value_error("A and B must be square matrices of the same size");
  if (a.Size < 3) throw py::value_error("A and B must have at least 3 rows");
  TQapInstance instance;
  instance.Size = static_cast<int>(a.Size);
  instance.Connections = Filled(a, "A");
  instance.Distances = Filled(b, "B");
  return instance;
}

TFixedPairs MakePairs(const std::vector<std::pair<int, int>>& pairs) {
  TFixedPairs fixed;
  for (const auto& [element, position] : pairs) fixed.push_back({element, position});
  return fixed;
}

// A refusal of the core as ValueError, in its words.
template <class TKind>
[[noreturn]] void Refuse(const TFailure<TKind>& failure) {
  throw py::value_error(failure.Message);
}

// The start: the ordering rule's placement (where tolvane-cli starts) with the guessed pairs
// applied; the methods apply the fixed pairs on top.
// Both sets of pairs pass their check first (the Python layer has checked them in its own words
// already); the method checks the range rule before it forms a sum of the entries.
std::vector<int> StartOf(const TQapInstance& instance,
                         const std::vector<std::pair<int, int>>& guess, const TFixedPairs& fixed) {
  const TFixedPairs guessed = MakePairs(guess);
  if (const auto checked = CheckFixedPairs(guessed, instance.Size); !checked) {
    Refuse(checked.Failure());
  }
  if (const auto checked = CheckFixedPairs(fixed, instance.Size); !checked) {
    Refuse(checked.Failure());
  }
  return WithFixedPairs(OrderedStart(instance), guessed);
}

py::dict ProgressDict(const TRunProgress& progress) {
  py::dict record;
  record["stage"] = progress.Stage == TRunStage::Search ? "search" : "proof";
  record["seconds"] = progress.Seconds;
  record["iterations"] = progress.Iterations;
  record["nodes"] = progress.Nodes;
  record["best_objective"] =
      progress.BestObjective ? py::cast(*progress.BestObjective) : py::none();
  record["bound_objective"] =
      progress.BoundObjective ? py::cast(*progress.BoundObjective) : py::none();
  record["threads"] = progress.Threads;
  return record;
}

// Runs a method with the GIL released. The run's progress sink takes the GIL briefly (the run
// reports at most every 50 ms): it lets Python handle pending signals, so Ctrl+C stops the run
// and its KeyboardInterrupt is raised once the method has returned and its threads have ended,
// and it passes progress to the callback at most every kCallbackInterval; a callback that
// returns true stops the run, one that raises stops it and its exception is raised.
class TPythonRun {
 public:
  TPythonRun(std::optional<double> seconds, py::object callback)
      : callback_(std::move(callback)),
        run_(seconds.value_or(TRunControl::kNoLimit),
             [this](const TRunProgress& progress) { Hear(progress); }) {}

  // The run's sink points at this object.
  TPythonRun(const TPythonRun&) = delete;
  TPythonRun& operator=(const TPythonRun&) = delete;

  bool StoppedByCallback() const { return stoppedByCallback_; }

  template <class TMethod>
  auto Run(TMethod method) {
    auto result = [&] {
      py::gil_scoped_release released;
      return method(run_);
    }();
    if (errorType_ != nullptr) {
      PyErr_Restore(errorType_, errorValue_, errorTrace_);
      errorType_ = errorValue_ = errorTrace_ = nullptr;
      throw py::error_already_set();
    }
    return result;
  }

 private:
  void Hear(const TRunProgress& progress) {
    py::gil_scoped_acquire held;
    if (errorType_ != nullptr) return;
    if (PyErr_CheckSignals() != 0) return Fail();
    if (callback_.is_none()) return;
    if (lastCallback_ && progress.Seconds - *lastCallback_ < kCallbackInterval) return;
    lastCallback_ = progress.Seconds;
    try {
      if (py::bool_(callback_(ProgressDict(progress)))) {
        stoppedByCallback_ = true;
        run_.RequestStop();
      }
    } catch (py::error_already_set& error) {
      error.restore();
      Fail();
    }
  }

  // Keeps the pending Python exception for Run to raise and stops the run.
  void Fail() {
    PyErr_Fetch(&errorType_, &errorValue_, &errorTrace_);
    run_.RequestStop();
  }

  py::object callback_;
  TRunControl run_;
  std::optional<double> lastCallback_;
  bool stoppedByCallback_ = false;
  PyObject* errorType_ = nullptr;
  PyObject* errorValue_ = nullptr;
  PyObject* errorTrace_ = nullptr;
};

// A proof's result as the Python layer takes it.
py::dict ResultDict(const TSearchThenProveResult& proved, bool stopped) {
  py::dict out;
  out["placement"] = proved.Placement;
  out["objective"] = proved.Objective;
  out["bound_objective"] = proved.BoundObjective;
  out["proven"] = proved.Proven;
  out["iterations"] = proved.Iterations;
  out["nodes"] = proved.Nodes;
  out["seconds"] = proved.Seconds;
  out["stopped"] = stopped;
  return out;
}

py::dict Search(const py::object& a, const py::object& b,
                const std::vector<std::pair<int, int>>& guess,
                const std::vector<std::pair<int, int>>& fixed, std::uint64_t seed,
                std::uint64_t iterations, std::optional<double> seconds, std::optional<int> threads,
                py::object callback, bool relaxation, double relaxationTolerance) {
  // The time limit counts from here: every stage of the search use case falls within it.
  TPythonRun run(seconds, std::move(callback));
  const TQapInstance instance = MakeInstance(a, b);
  TSearchRequest request;
  request.Fixed = MakePairs(fixed);
  request.Seed = seed;
  request.Iterations = iterations;
  request.Threads = ThreadCount(threads);
  // An iteration budget keeps the result a function of the seed alone: no bound beside then.
  request.BoundBeside = iterations == 0;
  // A caller's search on the cores it gave is never slower for the bound beside.
  request.BesidePriority = TBesidePriority::Idle;
  request.Start = StartOf(instance, guess, request.Fixed);
  int relaxationSteps = 0;
  const auto found = run.Run([&](TRunControl& control) -> TResult<TSearchRecord, TProblemFault> {
    if (relaxation && !ProvenAtOnce(instance, request.Fixed)) {
      // The descent on the relaxation takes at most half the time; the search the rest.
      TRunControl stage = control.Stage(control.HasLimit() ? 0.5 * control.RemainingSeconds()
                                                           : TRunControl::kNoLimit);
      TFrankWolfeOptions descent;
      descent.Fixed = request.Fixed;
      descent.Tolerance = relaxationTolerance;
      const auto started = FrankWolfeStart(instance, request.Start, descent, stage);
      if (!started) return started.Failure();
      request.Start = started->Placement;
      relaxationSteps = started->Steps;
    }
    return SearchPlacement(instance, request, control);
  });
  if (!found) Refuse(found.Failure());
  py::dict out;
  out["placement"] = found->Placement;
  out["objective"] = found->Objective;
  out["bound_objective"] = found->BoundObjective;
  out["bound_method"] = found->BoundMethod;
  out["bound_note"] = found->BoundNote;
  out["proven"] = found->Proven;
  out["iterations"] = found->Iterations;
  out["restarts"] = found->Restarts;
  out["nodes"] = found->Nodes;
  out["relaxation_steps"] = relaxationSteps;
  out["seconds"] = found->Seconds;
  out["searched"] = found->Searched;
  out["stopped"] = run.StoppedByCallback();
  return out;
}

py::dict Prove(const py::object& a, const py::object& b,
               const std::vector<std::pair<int, int>>& guess,
               const std::vector<std::pair<int, int>>& fixed, std::uint64_t seed,
               std::optional<double> seconds, std::optional<int> threads, py::object callback) {
  const TQapInstance instance = MakeInstance(a, b);
  TSearchThenProveOptions options;
  options.Fixed = MakePairs(fixed);
  options.Seed = seed;
  options.Threads = ThreadCount(threads);
  const std::vector<int> from = StartOf(instance, guess, options.Fixed);
  TPythonRun run(seconds, std::move(callback));
  const auto proved = run.Run(
      [&](TRunControl& control) { return SearchThenProve(instance, from, options, control); });
  if (!proved) Refuse(proved.Failure());
  return ResultDict(*proved, run.StoppedByCallback());
}

// The bound's objective by a method BoundMethodNamed knows (the Python layer has checked it).
std::int64_t LowerBound(const py::object& a, const py::object& b,
                        const std::vector<std::pair<int, int>>& fixed, const std::string& method,
                        double seconds) {
  const TQapInstance instance = MakeInstance(a, b);
  const TFixedPairs pairs = MakePairs(fixed);
  const auto named = BoundMethodNamed(method);
  if (!named) throw py::value_error("no bound method " + method);
  const auto bound = [&] {
    py::gil_scoped_release released;
    return QapLowerBound(instance, *named, pairs, seconds);
  }();
  if (!bound) Refuse(bound.Failure());
  return bound->Objective;
}

std::optional<double> GapPercentOf(std::int64_t best, std::int64_t bound) {
  return GapPercent(best, bound);
}

// (A, B, form); a file that cannot be opened or read raises OSError, one that is not a
// problem ValueError, each with the reader's one-line message.
py::tuple ReadProblem(const std::string& path) {
  const TReadResult read = [&] {
    py::gil_scoped_release released;
    return ReadProblemFile(path);
  }();
  if (!read) {
    if (read.Kind() == TReadFault::OpenFailed || read.Kind() == TReadFault::ReadFailed) {
      PyErr_SetString(PyExc_OSError, read.Message().c_str());
      throw py::error_already_set();
    }
    Refuse(read.Failure());
  }
  const TQapInstance& instance = read->Instance;
  const auto n = static_cast<py::ssize_t>(instance.Size);
  TMatrix a({n, n});
  TMatrix b({n, n});
  std::copy(instance.Connections.begin(), instance.Connections.end(), a.mutable_data());
  std::copy(instance.Distances.begin(), instance.Distances.end(), b.mutable_data());
  return py::make_tuple(a, b, ProblemFormInfo(read->Form).Name);
}

void WriteProblem(const std::string& path, const TMatrix& a, const TMatrix& b,
                  const std::string& form) {
  const TQapInstance instance = MakeInstance(a, b);
  const TProblemFormInfo* named = ProblemFormNamed(form);
  if (named == nullptr) throw py::value_error("no problem form named " + form);
  const auto encoded = named->Encode(instance);
  if (!encoded) Refuse(encoded.Failure());
  const std::string& bytes = *encoded;
  // Only what the reader takes back.
  if (named->Form != TProblemForm::DataFile) {
    if (const auto back = ReadProblemBytes(bytes, named->Text); !back) Refuse(back.Failure());
  }
  const TSaveResult saved = [&] {
    py::gil_scoped_release released;
    return WriteFileAtomically(path, bytes);
  }();
  if (!saved) {
    PyErr_SetString(PyExc_OSError, (path + ": " + saved.Message()).c_str());
    throw py::error_already_set();
  }
}

}  // namespace
}  // namespace tolvane::python

PYBIND11_MODULE(_tolvane, module) {
  using namespace tolvane;
  using namespace tolvane::python;
  module.doc() = "The compiled core of tolvane; use the functions of the tolvane package.";
  module.attr("__version__") = TOLVANE_VERSION;
  module.attr("MAX_THREADS") = kMaxThreads;
  module.attr("MAX_EXACT_SIZE") = kMaxExactSize;
  module.def("usable_cores", &UsableCores);
  // The registries' names, which the Python layer checks its arguments against.
  module.def("bound_methods", &BoundMethodNames);
  module.def("problem_forms", &ProblemFormNames);
  module.def("search", &Search, py::arg("a"), py::arg("b"), py::arg("guess"), py::arg("fixed"),
             py::arg("seed"), py::arg("iterations"), py::arg("seconds"), py::arg("threads"),
             py::arg("callback"), py::arg("relaxation") = false,
             py::arg("relaxation_tolerance") = TFrankWolfeOptions{}.Tolerance);
  module.def("prove", &Prove, py::arg("a"), py::arg("b"), py::arg("guess"), py::arg("fixed"),
             py::arg("seed"), py::arg("seconds"), py::arg("threads"), py::arg("callback"));
  module.def("lower_bound", &LowerBound, py::arg("a"), py::arg("b"), py::arg("fixed"),
             py::arg("method"), py::arg("seconds"));
  module.def("gap_percent", &GapPercentOf, py::arg("best"), py::arg("bound"));
  module.def("read_problem", &ReadProblem, py::arg("path"));
  module.def("write_problem", &WriteProblem, py::arg("path"), py::arg("a"), py::arg("b"),
             py::arg("form"));
}
