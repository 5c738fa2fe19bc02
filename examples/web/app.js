// The example page: a chosen file denoised through the suppressor node in
// an OfflineAudioContext (before and after players and spectrograms), and
// the microphone denoised live; the depth slider and the speech switch act
// on both.
import { DEPTH_DEFAULT_DB, DEPTH_MAX_DB, DEPTH_MIN_DB, createSuppressorNode, hasSimd, nodeLatency } from "ans-wasm";
import { drawSpectrogram } from "./spectrogram.js";
import { wavBlob } from "./wav.js";

const RATE = 48000; // files are decoded (and resampled) to this rate
const $ = (id) => document.getElementById(id);
const state = (text) => (document.body.dataset.state = text);

$("build").textContent = hasSimd() ? "SIMD build" : "portable build";
Object.assign($("depth"), { min: DEPTH_MIN_DB, max: DEPTH_MAX_DB, value: DEPTH_DEFAULT_DB });

const settings = () => ({
  depthDb: Number($("depth").value),
  frameLength: Number($("block").value),
  mode: $("speech").checked ? "speech" : "default",
});
const showSettings = () => {
  const { depthDb, frameLength } = settings();
  $("depth-value").textContent = `${depthDb} dB`;
  const frames = nodeLatency(frameLength);
  $("latency").textContent = `latency ${frames} frames, ${((1000 * frames) / RATE).toFixed(1)} ms at 48 kHz`;
};

let microphone = null;
let file = null;

async function denoise(buffer) {
  const { depthDb, frameLength, mode } = settings();
  const channels = buffer.numberOfChannels;
  const latency = nodeLatency(frameLength);
  const context = new OfflineAudioContext(channels, buffer.length + latency, buffer.sampleRate);
  const node = await createSuppressorNode(context, { channels, frameLength, depthDb, mode });
  const source = new AudioBufferSourceNode(context, { buffer });
  source.connect(node).connect(context.destination);
  source.start();
  const rendered = await context.startRendering();
  // Drop the node's delay so that before and after line up.
  const aligned = new AudioBuffer({ numberOfChannels: channels, length: buffer.length, sampleRate: buffer.sampleRate });
  for (let c = 0; c < channels; ++c) aligned.copyToChannel(rendered.getChannelData(c).subarray(latency), c);
  return aligned;
}

async function runFile(bytes, name) {
  state("working");
  $("file-status").textContent = `denoising ${name} …`;
  const decoded = await new OfflineAudioContext(1, 1, RATE).decodeAudioData(bytes);
  file = { decoded, name };
  await showFile();
}

async function showFile() {
  state("working");
  const { decoded, name } = file;
  const started = performance.now();
  const clean = await denoise(decoded);
  const seconds = (performance.now() - started) / 1000;
  for (const [which, buffer] of [["before", decoded], ["after", clean]]) {
    URL.revokeObjectURL($(which).src);
    $(which).src = URL.createObjectURL(wavBlob(buffer));
    drawSpectrogram($(`${which}-picture`), buffer);
  }
  $("file-status").textContent =
    `${name}: ${decoded.duration.toFixed(1)} s, ${decoded.numberOfChannels} ch, ` +
    `denoised at ${settings().depthDb} dB (${settings().mode} mode) in ${seconds.toFixed(2)} s`;
  state("done");
}

async function toggleMicrophone() {
  if (microphone) {
    microphone.stream.getTracks().forEach((track) => track.stop());
    microphone.node.close();
    await microphone.context.close();
    microphone = null;
    $("mic").textContent = "Start the microphone";
    $("mic-status").textContent = "stopped";
    return;
  }
  const stream = await navigator.mediaDevices.getUserMedia({ audio: { noiseSuppression: false } });
  const context = new AudioContext({ latencyHint: "interactive" });
  const { depthDb, frameLength, mode } = settings();
  const node = await createSuppressorNode(context, { channels: 1, frameLength, depthDb, mode });
  context.createMediaStreamSource(stream).connect(node).connect(context.destination);
  await context.resume();
  microphone = { stream, context, node };
  $("mic").textContent = "Stop the microphone";
  $("mic-status").textContent = `live at ${context.sampleRate} Hz, ${node.latency} frames of delay`;
}

const report = (error) => {
  console.error(error);
  state(`error: ${error.message}`);
};
$("depth").addEventListener("input", () => {
  showSettings();
  if (microphone) microphone.node.depthDb.setValueAtTime(settings().depthDb, microphone.context.currentTime);
});
$("depth").addEventListener("change", () => file && showFile().catch(report));
$("block").addEventListener("change", () => {
  showSettings();
  if (file) showFile().catch(report);
});
$("speech").addEventListener("change", () => {
  if (microphone) microphone.node.setMode(settings().mode);
  if (file) showFile().catch(report);
});
$("file").addEventListener("change", async (event) => {
  const [chosen] = event.target.files;
  if (chosen) runFile(await chosen.arrayBuffer(), chosen.name).catch(report);
});
$("example").addEventListener("click", async () => {
  const response = await fetch("../noisy-speech.wav");
  runFile(await response.arrayBuffer(), "noisy-speech.wav").catch(report);
});
$("mic").addEventListener("click", () => toggleMicrophone().catch(report));
showSettings();
state("ready");
