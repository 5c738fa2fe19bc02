// The page of the worklet test: renders a signal through the suppressor
// node in an OfflineAudioContext and compares the output, bit for bit, with
// the native library's, delayed by the node's documented latency.
import { createSuppressorNode } from "/web/dist/index.js";

async function floats(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return new Float32Array(await response.arrayBuffer());
}

window.renderCase = async ({ name, sampleRate, channels, frameLength, depthDb, mode, change }) => {
  const input = await floats(`/data/${name}-input.f32`);
  const expected = await floats(`/data/${name}-expected.f32`);
  const frames = input.length / channels;
  const context = new OfflineAudioContext({ numberOfChannels: channels, length: frames, sampleRate });
  const buffer = context.createBuffer(channels, frames, sampleRate);
  for (let c = 0; c < channels; ++c) {
    const data = buffer.getChannelData(c);
    for (let t = 0; t < frames; ++t) data[t] = input[t * channels + c];
  }
  const source = new AudioBufferSourceNode(context, { buffer });
  const node = await createSuppressorNode(context, { channels, frameLength, depthDb, mode });
  if (change) node.depthDb.setValueAtTime(change.depthDb, change.seconds);
  source.connect(node).connect(context.destination);
  source.start(0);
  const rendered = await context.startRendering();
  const delay = node.latency - frameLength;
  const compared = Math.min(frames - delay, expected.length / channels);
  const bits = new Uint32Array(expected.buffer);
  const scratch = new Float32Array(1);
  const word = new Uint32Array(scratch.buffer);
  let firstDifference = -1;
  let silentStart = true;
  for (let c = 0; c < channels && firstDifference < 0; ++c) {
    const out = rendered.getChannelData(c);
    for (let t = 0; t < delay; ++t) silentStart &&= out[t] === 0;
    for (let t = 0; t < compared; ++t) {
      scratch[0] = out[t + delay];
      if (word[0] !== bits[t * channels + c]) {
        firstDifference = t * channels + c;
        break;
      }
    }
  }
  return { latency: node.latency, delay, compared, silentStart, firstDifference };
};
window.ready = true;
