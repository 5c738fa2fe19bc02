/*
 * Registers the benchmark families this build supports and runs the selected ones through
 * SummaryReporter, so that the usual console output ends with the summary tables.
 */
#include <iostream>

#include "bench_support.h"
#include "summary.h"

int main(int argc, char** argv) {
    ans_bench::RegisterAns();
    ans_bench::RegisterSpeechState();
    ans_bench::RegisterManyEngines();
    ans_bench::RegisterHandOver();
    ans_bench::RegisterFpEnvironment();
#ifdef ANS_BENCH_FFTW
    ans_bench::RegisterFloor();
#else
    std::cout << "notice: FFTW (fftw3f) was not found at build time; the floor is not measured\n";
#endif
#ifdef ANS_BENCH_SPEEX
    ans_bench::RegisterSpeex();
#else
    std::cout << "notice: SpeexDSP was not found at build time; that peer is skipped\n";
#endif
#ifdef ANS_BENCH_WEBRTC
    ans_bench::RegisterWebrtc();
#else
    std::cout
        << "notice: webrtc-audio-processing was not found at build time; that peer is skipped\n";
#endif
    benchmark::Initialize(&argc, argv);
    // Initialize takes the flags it knows out of argv, so whatever is left is mistyped or unknown
    // and the program ends with 1 before a run starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ans_bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
