// One libFuzzer target per fuzz_NAME.cpp: FUZZ_TARGET(NAME) { ... } is the
// body run on each input (data, size). In the fuzzer build it is the
// libFuzzer entry point; in the unit tests it registers itself, so that the
// saved inputs of fuzz/corpus/NAME and fuzz/regressions/NAME run through it.
//
// A body must leave the global tables as it found them, since in the unit
// tests other tests share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

using Body = void (*)(const uint8_t *data, size_t size);

struct Target {
  const char *name;
  Body body;
};

// Defined by the unit test that runs the saved inputs.
int registerTarget(const char *name, Body body);

// The input as text up to its first NUL, as C strings see it.
inline std::string text(const uint8_t *data, size_t size) {
  std::string s(reinterpret_cast<const char *>(data), size);
  const size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

// A broken promise of the code under test: abort, so the fuzzer keeps the input.
[[noreturn]] inline void fail(const char *what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) fuzz::fail(#cond); \
  } while (0)

#ifdef TOVDOS_FUZZ_ENTRY
#define FUZZ_TARGET(name)                                                     \
  static void fuzzBody(const uint8_t *data, size_t size);                    \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { \
    fuzzBody(data, size);                                                     \
    return 0;                                                                 \
  }                                                                           \
  static void fuzzBody(const uint8_t *data, size_t size)
#else
#define FUZZ_TARGET(name)                                                  \
  static void fuzzBody(const uint8_t *data, size_t size);                 \
  [[maybe_unused]] static const int fuzzRegistered =                      \
      fuzz::registerTarget(#name, fuzzBody);                               \
  static void fuzzBody(const uint8_t *data, size_t size)
#endif
