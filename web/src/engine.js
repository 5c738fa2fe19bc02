// One engine of the WebAssembly build, on an instance of its own: the
// argument checks, the blocks in the instance's memory and the calls into
// the C API. Synchronous, so that the AudioWorklet's processor can use it as
// well as createSuppressor.
import {
  DEPTH_DEFAULT_DB,
  DEPTH_MAX_DB,
  DEPTH_MIN_DB,
  INT32_MAX,
  MAX_SAMPLE_RATE,
  MODES,
  maxFrameLength,
} from "./limits.js";

const FLOAT_BYTES = 4;

// The module needs no host functions: it exits only on a fault, and the
// JavaScript side refreshes its views of memory whenever the buffer changed.
const IMPORTS = {
  wasi_snapshot_preview1: {
    proc_exit(code) {
      throw new Error(`ans-wasm: the module aborted (exit code ${code})`);
    },
  },
  env: { emscripten_notify_memory_growth() {} },
};

/** Instantiates the compiled module and runs its static initialisers. */
export function instantiate(module) {
  const instance = new WebAssembly.Instance(module, IMPORTS);
  instance.exports._initialize();
  return instance.exports;
}

function integer(name, value, min, max, limit) {
  if (!Number.isInteger(value) || value < min || value > max) {
    throw new RangeError(`${name} must be an integer in ${min} .. ${max} (${limit}), got ${value}`);
  }
  return value;
}

/** The depth as the API takes it: a number in DEPTH_MIN_DB .. DEPTH_MAX_DB. */
export function checkDepth(depthDb) {
  if (typeof depthDb !== "number" || !(depthDb >= DEPTH_MIN_DB && depthDb <= DEPTH_MAX_DB)) {
    throw new RangeError(
      `depthDb must be a number in ${DEPTH_MIN_DB} .. ${DEPTH_MAX_DB} dB, got ${depthDb}`,
    );
  }
  return depthDb;
}

/** The mode's number for the C API from its name. */
export function checkMode(mode) {
  if (!Object.hasOwn(MODES, mode)) {
    const names = Object.keys(MODES).map((name) => JSON.stringify(name));
    throw new RangeError(`mode must be one of ${names.join(", ")}, got ${JSON.stringify(mode)}`);
  }
  return MODES[mode];
}

/** The options of createSuppressor, checked against the header's limits. */
export function checkOptions(options) {
  if (options === null || typeof options !== "object") {
    throw new TypeError("the options must be an object");
  }
  const { sampleRate, channels, frameLength, depthDb = DEPTH_DEFAULT_DB, mode } = options;
  integer("sampleRate", sampleRate, 1, MAX_SAMPLE_RATE, "ANS_MAX_SAMPLE_RATE");
  const longest = maxFrameLength(sampleRate);
  integer("frameLength", frameLength, 1, longest, `ANS_MAX_FRAME_LEN(${sampleRate})`);
  const most = Math.floor(INT32_MAX / frameLength);
  integer("channels", channels, 1, most, "frameLength * channels <= INT32_MAX");
  checkDepth(depthDb);
  if (mode !== undefined) checkMode(mode);
  return { sampleRate, channels, frameLength, depthDb, mode };
}

export class Suppressor {
  #api;
  #handle;
  #input;
  #output;
  #length;
  #buffer = null;
  #inputView;
  #outputView;

  /** Creates the engine on a fresh instance of the compiled module. */
  constructor(module, options) {
    const { sampleRate, channels, frameLength, depthDb, mode } = checkOptions(options);
    this.sampleRate = sampleRate;
    this.channels = channels;
    this.frameLength = frameLength;
    this.#length = frameLength * channels;
    const api = instantiate(module);
    // Workers need threads, which this build lacks: always without them.
    this.#handle = api.ansInit(frameLength, channels, sampleRate, depthDb, 0);
    this.#input = api.malloc(this.#length * FLOAT_BYTES);
    this.#output = api.malloc(this.#length * FLOAT_BYTES);
    if (!this.#handle || !this.#input || !this.#output) {
      throw new RangeError(`out of memory for ${channels} channels of ${frameLength} samples`);
    }
    this.#api = api;
    this.#depth = depthDb;
    if (mode !== undefined) this.setMode(mode);
  }

  #depth;
  get depthDb() {
    return this.#depth;
  }
  get closed() {
    return this.#api === undefined;
  }

  #live() {
    if (this.#api === undefined) throw new Error("this suppressor is closed");
    return this.#api;
  }

  // Views of the two blocks in the instance's memory, made again only when
  // the memory has grown (which replaces its buffer).
  #views() {
    const buffer = this.#api.memory.buffer;
    if (buffer !== this.#buffer) {
      this.#buffer = buffer;
      this.#inputView = new Float32Array(buffer, this.#input, this.#length);
      this.#outputView = new Float32Array(buffer, this.#output, this.#length);
    }
  }

  #check(name, block) {
    if (!(block instanceof Float32Array) || block.length !== this.#length) {
      throw new RangeError(
        `${name} must be a Float32Array of frameLength * channels = ${this.#length} samples`,
      );
    }
  }

  /**
   * Denoises one block of frameLength * channels interleaved samples and
   * returns the block that comes out, one block late: into `output` when
   * given (which may be `input`), else into a new Float32Array.
   */
  process(input, output = new Float32Array(this.#length)) {
    const api = this.#live();
    this.#check("input", input);
    this.#check("output", output);
    // Nothing is allocated here when `output` is given: a worklet calls
    // this on the audio thread.
    this.#views();
    this.#inputView.set(input);
    api.ansProcess(this.#handle, this.#input, this.#output);
    output.set(this.#outputView);
    return output;
  }

  /** Changes the depth from the next block on. */
  setDepth(depthDb) {
    const api = this.#live();
    api.ansSet(this.#handle, checkDepth(depthDb));
    this.#depth = depthDb;
  }

  /** Switches between "default" and "speech" processing. */
  setMode(mode) {
    const api = this.#live();
    api.ansSetMode(this.#handle, checkMode(mode));
  }

  /** Releases the engine and its instance; later calls throw. */
  close() {
    if (this.#api === undefined) return;
    this.#api.ansRelease(this.#handle);
    this.#api.free(this.#input);
    this.#api.free(this.#output);
    this.#api = undefined;
  }
}
