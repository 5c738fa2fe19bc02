// The AudioWorkletNode of the suppressor for an AudioContext.
import { nodeLatency } from "./block_adapter.js";
import { checkMode, checkOptions } from "./engine.js";
import { loadModule } from "./loader.js";

const added = new WeakMap();

/**
 * Creates the node: `{ channels, frameLength, depthDb, mode }` as for
 * createSuppressor, the rate being the context's. The node's `depthDb`
 * AudioParam sets the depth, `node.setMode(name)` the mode, `node.close()`
 * releases the engine (the node then ends), `node.latency` gives the delay
 * in frames (2 N - gcd(N, 128)). frameLength 128 gives the least delay.
 */
export async function createSuppressorNode(context, options = {}) {
  const settings = checkOptions({ ...options, sampleRate: context.sampleRate });
  if (!added.has(context)) {
    added.set(context, context.audioWorklet.addModule(new URL("./processor.js", import.meta.url)));
  }
  const [module] = await Promise.all([loadModule({ simd: options.simd }), added.get(context)]);
  const node = new AudioWorkletNode(context, "ans-suppressor", {
    numberOfInputs: 1,
    numberOfOutputs: 1,
    channelCount: settings.channels,
    channelCountMode: "explicit",
    channelInterpretation: "speakers",
    outputChannelCount: [settings.channels],
    parameterData: { depthDb: settings.depthDb },
    processorOptions: { module, settings },
  });
  node.latency = nodeLatency(settings.frameLength);
  node.depthDb = node.parameters.get("depthDb");
  node.setMode = (mode) => {
    checkMode(mode);
    node.port.postMessage({ mode });
  };
  node.close = () => node.port.postMessage({ close: true });
  return node;
}
