#include "bench/child_process.h"

#include <stdexcept>

#include "tests/support/run_program.h"

namespace bench_support {

ChildRun RunChild(const std::vector<std::string>& argv) {
    testing_support::RunOptions options;
    // Far beyond any run of the benchmarks, callgrind's included: only a hang gets here.
    options.timeLimit = std::chrono::minutes(30);
    zarnok::util::Result<testing_support::ProgramResult> run =
        testing_support::RunProgram(argv, options);
    if (!run)
        throw std::runtime_error(run.GetError().message);
    if (run->timedOut)
        throw std::runtime_error(argv[0] + " ran past its time limit");
    return {run->seconds, run->peakMemoryKb, run->exitStatus, std::move(run->out),
            std::move(run->err)};
}

}  // namespace bench_support
