// Between the render quantum of Web Audio (128 frames, planar) and the
// engine's block of N frames (interleaved): frames collect in the input
// block, each full block is denoised into an output ring, and the ring is
// read a quantum at a time. The ring starts with N - gcd(N, 128) frames of
// silence, the least that never runs dry, so the output lags the input by
// that plus the engine's own block: 2N - gcd(N, 128) frames in all.
// Nothing is allocated after construction.

function gcd(a, b) {
  return b === 0 ? a : gcd(b, a % b);
}

/** Frames the adapter adds to the engine's one block, at this quantum. */
export function adapterDelay(frameLength, quantum = 128) {
  return frameLength - gcd(frameLength, quantum);
}

/** The node's whole delay in frames: the engine's block and the adapter's. */
export function nodeLatency(frameLength, quantum = 128) {
  return frameLength + adapterDelay(frameLength, quantum);
}

export class BlockAdapter {
  /** `processBlock(input, output)` denoises one interleaved block. */
  constructor(frameLength, channels, processBlock, quantum = 128) {
    this.frameLength = frameLength;
    this.channels = channels;
    this.latency = nodeLatency(frameLength, quantum);
    this.processBlock = processBlock;
    this.input = new Float32Array(frameLength * channels);
    this.block = new Float32Array(frameLength * channels);
    this.filled = 0;
    this.capacity = 2 * (frameLength + quantum);
    this.ring = new Float32Array(this.capacity * channels);
    this.read = 0;
    this.write = adapterDelay(frameLength, quantum);
  }

  /**
   * One quantum: `inputs` and `outputs` are arrays of per-channel
   * Float32Arrays of the quantum's length; a missing input channel counts
   * as silence.
   */
  render(inputs, outputs) {
    const { channels, frameLength, input, block, ring, capacity } = this;
    const frames = outputs[0].length;
    for (let f = 0; f < frames; ++f) {
      const at = this.filled * channels;
      for (let c = 0; c < channels; ++c) input[at + c] = inputs[c] ? inputs[c][f] : 0;
      if (++this.filled === frameLength) {
        this.processBlock(input, block);
        this.filled = 0;
        for (let i = 0; i < frameLength; ++i) {
          const to = this.write * channels;
          for (let c = 0; c < channels; ++c) ring[to + c] = block[i * channels + c];
          this.write = (this.write + 1) % capacity;
        }
      }
    }
    for (let f = 0; f < frames; ++f) {
      const at = this.read * channels;
      for (let c = 0; c < channels; ++c) outputs[c][f] = ring[at + c];
      this.read = (this.read + 1) % capacity;
    }
  }
}
