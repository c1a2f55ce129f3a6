#include "status_line.h"

#include <unistd.h>

#include <csignal>
#include <iostream>

namespace tolvane::cli {
namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) { interrupted = 1; }

}  // namespace

TStatusLine::TStatusLine(std::ostream& err, bool enabled)
    : err_(err), shown_(enabled && &err == &std::cerr && isatty(STDERR_FILENO) == 1) {}

TStatusLine::~TStatusLine() { Clear(); }

void TStatusLine::Update(const std::string& text, bool force) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && dirty_ && now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  // Carriage return, the text, then erase to the end of the line.
  err_ << '\r' << text << "\x1b[K" << std::flush;
  dirty_ = true;
}

void TStatusLine::Clear() {
  if (!shown_ || !dirty_) return;
  err_ << "\r\x1b[K" << std::flush;
  dirty_ = false;
}

TInterruptGuard::TInterruptGuard() {
  interrupted = 0;
  previous_ = std::signal(SIGINT, OnInterrupt);
}

TInterruptGuard::~TInterruptGuard() {
  std::signal(SIGINT, previous_ == SIG_ERR ? SIG_DFL : previous_);
}

bool TInterruptGuard::Requested() { return interrupted != 0; }

}  // namespace tolvane::cli
