// A spectrogram of an AudioBuffer's first channel on a canvas: 1024-point
// Hann windows, 0 .. 8 kHz from bottom to top, -100 .. -20 dB from dark to
// bright.
const SIZE = 1024;
const TOP_HZ = 8000;

function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; ++i) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const angle = (-2 * Math.PI) / len;
    for (let start = 0; start < n; start += len) {
      for (let k = 0; k < len / 2; ++k) {
        const wr = Math.cos(angle * k), wi = Math.sin(angle * k);
        const a = start + k, b = a + len / 2;
        const xr = re[b] * wr - im[b] * wi, xi = re[b] * wi + im[b] * wr;
        re[b] = re[a] - xr;
        im[b] = im[a] - xi;
        re[a] += xr;
        im[a] += xi;
      }
    }
  }
}

function color(level) {
  // dark blue through purple and orange to pale yellow
  const x = Math.max(0, Math.min(1, level));
  return [255 * Math.min(1, 1.8 * x), 255 * Math.max(0, 1.6 * x - 0.6), 255 * Math.max(0, 0.5 - Math.abs(x - 0.3)) * 1.6 + 40 * (1 - x)];
}

export function drawSpectrogram(canvas, buffer) {
  const context = canvas.getContext("2d");
  const { width, height } = canvas;
  const samples = buffer.getChannelData(0);
  const image = context.createImageData(width, height);
  const bins = Math.floor((TOP_HZ / buffer.sampleRate) * SIZE);
  const re = new Float32Array(SIZE), im = new Float32Array(SIZE);
  for (let x = 0; x < width; ++x) {
    const start = Math.floor((x / width) * Math.max(0, samples.length - SIZE));
    for (let i = 0; i < SIZE; ++i) {
      re[i] = (samples[start + i] ?? 0) * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / SIZE));
      im[i] = 0;
    }
    fft(re, im);
    for (let y = 0; y < height; ++y) {
      const k = Math.floor(((height - 1 - y) / height) * bins);
      const db = 10 * Math.log10((re[k] ** 2 + im[k] ** 2) / (SIZE * SIZE / 4) + 1e-12);
      const [r, g, b] = color((db + 100) / 80);
      const at = (y * width + x) * 4;
      image.data.set([r, g, b, 255], at);
    }
  }
  context.putImageData(image, 0, 0);
}
