#pragma once

// The noise floor of speech mode: per band, the minimum of the smoothed band
// power over the last few sub-windows of W frames. A noise estimate that
// follows the presence rule alone rises too slowly after the noise grows;
// raising it to a multiple of this recent minimum brings it up within
// seconds, while speech, which leaves gaps between its sounds, hardly moves
// the minimum.
//
// The sub-windows form a ring of kKeptWindows completed minima plus the one
// being filled; the minimum over the completed ones is kept, updated when a
// sub-window closes, so each frame costs two comparisons per band.
// Comparisons only, so the minimum is the same bit for bit on every
// processor; empty windows hold the largest float and never win.
class CMinimumFloor {
  public:
    static constexpr int kKeptWindows = 5;
    static constexpr float kFloorFactor = 1.5f;

    // W for a stream: the whole blocks of frameLen samples in 0.3 s at
    // sampleRate, at least 1 (sampleRate * 3 fits, as sampleRate * 200 does).
    static int WindowFrames(int sampleRate, int frameLen);

    // The floats the floor keeps for B bands: (kKeptWindows + 2) x B.
    static int StorageFloats(int bands) { return (kKeptWindows + 2) * bands; }

    // bands: B; window: W frames per sub-window (at least 1); storage:
    // StorageFloats(B) floats, the caller's, used until the floor is no
    // longer (the engine's block holds them).
    void Initialize(int bands, int window, float* storage);
    void Reset();  // forgets every sub-window

    // Takes this frame's smoothed powers into the running sub-window and
    // closes it after W frames.
    void Observe(const float* smooth);

    // Raises every noise[k] to at least kFloorFactor times the minimum over the
    // kept sub-windows and the running one. Call after Observe.
    void Raise(float* noise) const;

    // The minimum of band k over the kept and the running sub-windows.
    float Minimum(int band) const;

    int Window() const { return m_window; }

  private:
    int m_bands = 0;
    int m_window = 0;
    int m_filled = 0;  // frames in the running sub-window
    int m_next = 0;    // ring slot the running sub-window goes to when it closes
    // The storage, in this order.
    float* m_running = nullptr;      // B floats: the sub-window being filled
    float* m_keptMinimum = nullptr;  // B floats: the minimum over the kept ones
    float* m_kept = nullptr;         // kKeptWindows x B floats, slot-major
};
