#!/usr/bin/env bash
# Stands in for a libFuzzer target: writes what libFuzzer logs and keeps for
# the kind of run its name says.
prefix=
for arg in "$@"; do
  case "$arg" in -artifact_prefix=*) prefix=${arg#-artifact_prefix=} ;; esac
done
case "$(basename "$0")" in
  forked-fuzzer)
    # A run in child processes: an out-of-memory input, logged only as counts.
    echo 'INFO: -fork=1: fuzzing in separate process(s)'
    echo '#12: cov: 9 ft: 9 corp: 3 exec/s: 1 oom/timeout/crash: 1/0/0 time: 5s job: 2 dft_time: 0'
    echo x > "${prefix}oom-0123"
    ;;
  slow-fuzzer)
    # A slow input, which libFuzzer keeps and logs like a finding.
    echo 'Slowest unit: 12 s:'
    echo x > "${prefix}slow-unit-4567"
    echo "artifact_prefix='$prefix'; Test unit written to ${prefix}slow-unit-4567"
    echo 'stat::number_of_executed_units: 40'
    ;;
  quiet-fuzzer)
    echo 'stat::number_of_executed_units: 7'
    ;;
esac
