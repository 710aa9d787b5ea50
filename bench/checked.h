// What every benchmark program here shares: a check that fails marks its benchmark as an error
// and makes the program exit with status 1, so a run that measured the wrong thing never passes
// for a fast one.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace bench {

inline bool& failed() {
    static bool f = false;
    return f;
}

inline void fail(benchmark::State& state, const std::string& what) {
    failed() = true;
    state.SkipWithError(what.c_str());
}

// The program's main: runs the benchmarks the command line selects.
inline int runChecked(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return failed() ? 1 : 0;
}

}  // namespace bench
