/*
 * Gives tests references to an engine's private fields, which CNoiseSuppressor permits by naming
 * this struct a friend. Inside wraps an engine, given directly or through a pointer, and each
 * accessor returns the engine's own field, not a copy, so a read sees the current state and a
 * write changes it. The wrapper owns nothing; the engine must outlive any reference taken from it.
 */
#pragma once

#include "state/noise_suppressor.h"

// The tests' one way into an engine's internal state. The record's fields
// are private; this friend of CNoiseSuppressor hands out each field a test
// reads or sets, by the field's name without its prefix:
// Inside(engine).noisePower()[k].
struct EngineAccess {
    // The accessors are const yet return writable fields, because constness of the wrapper does
    // not extend through a reference member.
    CNoiseSuppressor& engine;

    // auto& keeps each field's declared type, so renaming a field in the engine breaks the build
    // here, while changing its type needs no edit.
    auto& adaptNoise() const { return engine.m_adaptNoise; }
    auto& bandCount() const { return engine.m_bandCount; }
    auto& bandGain() const { return engine.m_bandGain; }
    auto& bandNoiseLikelihood() const { return engine.m_bandNoiseLikelihood; }
    auto& bandPower() const { return engine.m_bandPower; }
    auto& bandTable() const { return engine.m_bandTable; }
    auto& bandWeight() const { return engine.m_bandWeight; }
    auto& binGain() const { return engine.m_binGain; }
    auto& channels() const { return engine.m_channels; }
    auto& fftSize() const { return engine.m_fftSize; }
    auto& flatness() const { return engine.m_flatness; }
    auto& frameCount() const { return engine.m_frameCount; }
    auto& frameLen() const { return engine.m_frameLen; }
    auto& gainFloor() const { return engine.m_gainFloor; }
    auto& halfFftSize() const { return engine.m_halfFftSize; }
    auto& historyLen() const { return engine.m_historyLen; }
    auto& ifftScale() const { return engine.m_ifftScale; }
    auto& initFrames() const { return engine.m_initFrames; }
    auto& kernels() const { return engine.m_kernels; }
    auto& meanPrioriSnr() const { return engine.m_meanPrioriSnr; }
    auto& minimumFloor() const { return engine.m_minimumFloor; }
    auto& mixHistory() const { return engine.m_mixHistory; }
    auto& mixIsChannel() const { return engine.m_mixIsChannel; }
    auto& mixScale() const { return engine.m_mixScale; }
    auto& mixSpectrum() const { return engine.m_mixSpectrum; }
    auto& mode() const { return engine.m_mode; }
    auto& noiseLikelihood() const { return engine.m_noiseLikelihood; }
    auto& noisePower() const { return engine.m_noisePower; }
    auto& parityCount() const { return engine.m_parityCount; }
    auto& prevBandPower() const { return engine.m_prevBandPower; }
    auto& prioriSnr() const { return engine.m_prioriSnr; }
    auto& smoothPower() const { return engine.m_smoothPower; }
    auto& statBandBegin() const { return engine.m_statBandBegin; }
    auto& statBandEnd() const { return engine.m_statBandEnd; }
    auto& window() const { return engine.m_window; }
};

// For a non-const engine object this overload is preferred to the template, which would try to
// dereference the engine.
inline EngineAccess Inside(CNoiseSuppressor& engine) {
    return {engine};
}
// Through any pointer: a raw pointer, a unique_ptr.
template <class Pointer>
EngineAccess Inside(const Pointer& engine) {
    // Dereferences at once, so the pointer must not be null; tests that expect set-up to succeed
    // can assert that first.
    return {*engine};
}
