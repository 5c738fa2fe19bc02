"""A short run of scripts/evaluate with the runner just built: it must
finish, write the page and pictures, and show what ans is known to do."""

import json
import os
import subprocess
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[3] / "scripts" / "evaluate"
PICTURES = ("tradeoff.png", "per-noise.png", "onset.png", "rate-block.png", "noise-step.png")


@pytest.fixture(scope="module")
def run(tmp_path_factory):
    out = tmp_path_factory.mktemp("evaluate")
    subprocess.run([str(SCRIPT), "--short", "--jobs", "4", "--runner", os.environ["ANS_QUALITY_RUNNER"],
                    "--out", str(out), "--results", str(out / "results.json")], check=True)
    return out, json.loads((out / "results.json").read_text())


def test_writes_the_page_and_pictures(run):
    out, results = run
    page = (out / "quality.md").read_text()
    for heading in ("## Summary", "## Speech mode against its goals", "## A noise step"):
        assert heading in page
    assert "| ans -20 dB |" in page and "| ans speech -20 dB |" in page
    for picture in PICTURES:
        assert (out / "quality" / picture).stat().st_size > 10000, picture
        assert f"quality/{picture}" in page


def test_every_system_ran_and_was_aligned(run):
    _, results = run
    assert results["missing"] == []
    # ans is one block late; the peers have their own delays, found by correlation.
    assert results["delays"]["ans -20 dB at 16000 Hz"] == 160
    assert all(row["delay"] == row["block"] for row in results["sweep"])
    assert results["delays"]["SpeexDSP -15 dB at 16000 Hz"] == 160
    assert 0 < results["delays"]["WebRTC high at 16000 Hz"] < 160


def test_default_mode_brings_steady_noise_down_to_its_depth(run):
    _, results = run
    for row in results["rows"]:
        if row["system"].startswith("ans -"):
            depth = float(row["system"].split()[1])
            assert row["noise_reduction"] == pytest.approx(-depth, abs=0.5), row["system"]
    unprocessed = [r for r in results["rows"] if r["system"] == "unprocessed"]
    assert all(r["noise_reduction"] == 0 and r["si_sdr_gain"] == 0 for r in unprocessed)


def test_speech_mode_keeps_more_speech_at_every_depth(run):
    # The mode reaches the library: each depth's rows differ from the
    # default mode's, with less speech removed and a better SI-SDR.
    _, results = run
    rows = {(r["system"], r["noise"]): r for r in results["rows"]}
    for depth in ("-6", "-12", "-20", "-30"):
        for noise in ("pink", "hum"):
            default, speech = rows[(f"ans {depth} dB", noise)], rows[(f"ans speech {depth} dB", noise)]
            assert speech["speech_attenuation"] < default["speech_attenuation"], (depth, noise)
            assert speech["si_sdr_gain"] > default["si_sdr_gain"], (depth, noise)


def test_matched_rows_meet_the_peers_noise_reduction(run):
    _, results = run
    match = results["match"]
    assert match["peer"] == "SpeexDSP -30 dB"
    assert [m["system"].split(" -")[0] for m in match["systems"]] == ["ans", "ans speech"]
    for m in match["systems"]:
        assert m["reduction"] == pytest.approx(match["target"], abs=0.1), m
        assert m["system"] in results["systems"]


def test_noise_step_is_measured_on_both_sides_of_the_step(run):
    from evaluation.aggregate import step_summary

    _, results = run
    assert {r["system"] for r in results["step"]} == set(results["systems"])
    default = step_summary(results["step"], "ans -20 dB")
    # The default mode's tracker follows a louder steady noise within a second.
    assert default["before"] == pytest.approx(20, abs=0.5)
    assert default["after"] == pytest.approx(20, abs=0.5) and default["settle_s"] <= 1.0


def test_example_report_on_the_bundled_example(capsys):
    from evaluation import example_report

    examples = SCRIPT.parents[1] / "examples"
    clean, noisy = str(examples / "clean-speech.wav"), str(examples / "noisy-speech.wav")
    assert example_report.main([clean, noisy, noisy]) == 0
    printed = capsys.readouterr().out
    assert "noise in the speech pauses: 0.0 dB lower (pause spread +0.0 dB)" in printed
    assert "SI-SDR: +0.0 dB" in printed
    assert "speech attenuation, residual noise left out: 0.0 dB" in printed
    assert example_report.main([clean, noisy, str(examples / "noise.wav")]) == 0  # same shape: measured
    assert example_report.main([clean, noisy]) == 2
