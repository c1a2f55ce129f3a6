// How a use case that reads or writes files fails: a kind for the front end to branch on, and a
// one-line message that names the file first, shown as it is.
#pragma once

namespace tolvane {

enum class TCaseFault {
  Problem,  // the problem, its pins or a method refused it (the problem's file named first)
  Files,    // a file of the run cannot be read, written or trusted (that file named first)
};

}  // namespace tolvane
