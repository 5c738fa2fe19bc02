// The AudioWorklet processor "ans-suppressor": one engine on the compiled
// module that the node hands over in processorOptions, the block adapter
// between the render quantum and the engine's block, the depth from the
// "depthDb" AudioParam and the mode from messages ({ mode }); { close }
// releases the engine, after which the processor outputs nothing and ends.
import { BlockAdapter } from "./block_adapter.js";
import { Suppressor } from "./engine.js";
import { DEPTH_DEFAULT_DB, DEPTH_MAX_DB, DEPTH_MIN_DB } from "./limits.js";

class SuppressorProcessor extends AudioWorkletProcessor {
  static get parameterDescriptors() {
    return [
      {
        name: "depthDb",
        defaultValue: DEPTH_DEFAULT_DB,
        minValue: DEPTH_MIN_DB,
        maxValue: DEPTH_MAX_DB,
        automationRate: "k-rate",
      },
    ];
  }

  constructor(options) {
    super();
    const { module, settings } = options.processorOptions;
    this.engine = new Suppressor(module, { ...settings, sampleRate });
    this.depth = this.engine.depthDb;
    this.adapter = new BlockAdapter(settings.frameLength, settings.channels, (input, output) =>
      this.engine.process(input, output),
    );
    this.silence = [];
    // The node checks a mode before it sends it.
    this.port.onmessage = ({ data }) => {
      if (data.mode !== undefined) this.engine.setMode(data.mode);
      if (data.close) this.engine.close();
    };
  }

  process(inputs, outputs, parameters) {
    if (this.engine.closed) return false;
    // The parameter is clamped to its range already; the engine takes a new
    // depth from its next block on.
    const depth = parameters.depthDb[0];
    if (depth !== this.depth) {
      this.engine.setDepth(depth);
      this.depth = depth;
    }
    this.adapter.render(inputs[0] ?? this.silence, outputs[0]);
    return true;
  }
}

registerProcessor("ans-suppressor", SuppressorProcessor);
