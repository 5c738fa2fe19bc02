/** The processing modes by name. */
export type Mode = "default" | "speech";

export interface SuppressorOptions {
  /** Hz, 1 .. MAX_SAMPLE_RATE. */
  sampleRate: number;
  /** Interleaved channels, >= 1. */
  channels: number;
  /** Samples per channel per block, 1 .. maxFrameLength(sampleRate). */
  frameLength: number;
  /** Suppression depth, DEPTH_MIN_DB .. DEPTH_MAX_DB; DEPTH_DEFAULT_DB when left out. */
  depthDb?: number;
  /** "default" when left out. */
  mode?: Mode;
  /** Forces the SIMD (true) or the portable (false) module; by default the runtime decides. */
  simd?: boolean;
}

export class Suppressor {
  /** Creates an engine on a fresh instance of a compiled module (see loadModule). */
  constructor(module: WebAssembly.Module, options: SuppressorOptions);
  readonly sampleRate: number;
  readonly channels: number;
  readonly frameLength: number;
  readonly depthDb: number;
  readonly closed: boolean;
  /**
   * Denoises one block of frameLength * channels interleaved samples and
   * returns the output block, one block late: into `output` when given
   * (it may be `input`), else into a new array.
   */
  process(input: Float32Array, output?: Float32Array): Float32Array;
  /** The depth from the next block on; RangeError outside DEPTH_MIN_DB .. DEPTH_MAX_DB. */
  setDepth(depthDb: number): void;
  setMode(mode: Mode): void;
  /** Releases the engine; later calls throw. */
  close(): void;
}

/** Checks the options (RangeError naming the limit), loads the module, creates the engine. */
export function createSuppressor(options: SuppressorOptions): Promise<Suppressor>;

export interface SuppressorNodeOptions {
  channels: number;
  frameLength: number;
  depthDb?: number;
  mode?: Mode;
  simd?: boolean;
}

export interface SuppressorNode extends AudioWorkletNode {
  /** The depth in dB, clamped to DEPTH_MIN_DB .. DEPTH_MAX_DB; k-rate. */
  readonly depthDb: AudioParam;
  /** Output delay in frames: 2 * frameLength - gcd(frameLength, 128). */
  readonly latency: number;
  /** From the processor's next block on; RangeError for an unknown name. */
  setMode(mode: Mode): void;
  /** Releases the engine; the node outputs silence and ends. */
  close(): void;
}

/** An AudioWorkletNode that denoises its input at the context's rate. */
export function createSuppressorNode(
  context: BaseAudioContext,
  options: SuppressorNodeOptions,
): Promise<SuppressorNode>;

/** The node's delay in frames at this block length: 2 * frameLength - gcd(frameLength, 128). */
export function nodeLatency(frameLength: number): number;

/** Whether this runtime has WebAssembly SIMD (and so gets ans-simd.wasm). */
export function hasSimd(): boolean;
export function moduleUrl(simd?: boolean): URL;
/** The compiled module, once per file. */
export function loadModule(options?: { simd?: boolean }): Promise<WebAssembly.Module>;

export const DEPTH_MIN_DB: number;
export const DEPTH_MAX_DB: number;
export const DEPTH_DEFAULT_DB: number;
export const MAX_SAMPLE_RATE: number;
export const INT32_MAX: number;
/** The longest block the library takes at this rate. */
export function maxFrameLength(sampleRate: number): number;
/** The C API's number of each mode. */
export const MODES: Readonly<Record<Mode, number>>;
