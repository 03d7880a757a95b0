#!/usr/bin/env bash
# A 1 GiB download and upload by the host over HTTPS on loopback, against the curl command line with
# the same source and sink in the same run: throughput of each, their ratio, and the host's peak
# memory during the transfer.
#
# The download comes from the stand-in (/api/files/blob/<size>). The stand-in keeps every request
# body in memory for its request log, so the upload goes to a small streaming sink started here
# with the same certificate; it counts and hashes what arrives.
#
#   QELT_BENCH_BYTES (default 1073741824), QELT_BUILD_DIR (default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build_dir=${QELT_BUILD_DIR:-build}
bytes=${QELT_BENCH_BYTES:-1073741824}
bench="$build_dir/tests/bench/transfer_bench"
if [ ! -x "$bench" ]; then
  cmake --build "$build_dir" --target transfer_bench -j"$(nproc)" >/dev/null
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

ca_dir="$work/ca"
QELT_DEV_CA_DIR="$ca_dir" bash scripts/dev-ca.sh >/dev/null

# The stand-in, for the download.
node tools/standin/server.mjs --test --port 0 --cert "$ca_dir/server.pem" --key "$ca_dir/server.key" \
  >"$work/standin.out" 2>"$work/standin.err" &
pids+=($!)
# The upload sink.
node --input-type=module -e '
import { createServer } from "node:https";
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
const [cert, key] = process.argv.slice(1);
const server = createServer({ cert: readFileSync(cert), key: readFileSync(key) }, (req, res) => {
  const hash = createHash("sha256");
  let size = 0;
  req.on("data", (d) => { size += d.length; hash.update(d); });
  req.on("end", () => {
    const body = JSON.stringify({ size, sha256: hash.digest("hex") });
    res.writeHead(200, { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(body) });
    res.end(body);
  });
});
server.requestTimeout = 0;
server.listen(0, "127.0.0.1", () => console.log(`listening ${server.address().port}`));
' "$ca_dir/server.pem" "$ca_dir/server.key" >"$work/sink.out" 2>"$work/sink.err" &
pids+=($!)

port_of() {
  for _ in $(seq 100); do
    if grep -q '^listening ' "$1"; then sed -n 's/^listening //p' "$1" | head -1; return; fi
    sleep 0.1
  done
  echo "no server started: $(cat "${1%.out}.err")" >&2
  exit 1
}
standin_port=$(port_of "$work/standin.out")
sink_port=$(port_of "$work/sink.out")

download_url="https://app.localhost:$standin_port/api/files/blob/$bytes?chunk=1048576"
upload_url="https://app.localhost:$sink_port/api/upload"
head -c "$bytes" /dev/zero | tr '\0' 'q' >"$work/source.bin"

# curl first, with the same source and sink.
curl_download=$(curl -s --cacert "$ca_dir/ca.pem" -o "$work/curl.out" -w '%{speed_download}' "$download_url")
rm -f "$work/curl.out"
curl_upload=$(curl -s --cacert "$ca_dir/ca.pem" -X POST -H 'Content-Type: application/octet-stream' \
  -T "$work/source.bin" -o /dev/null -w '%{speed_upload}' "$upload_url")

run_host() {
  QELT_CA_FILE="$ca_dir/ca.pem" QELT_BENCH_DOWNLOAD_URL="$download_url" QELT_BENCH_UPLOAD_URL="$upload_url" \
    QELT_BENCH_FILE="$work/source.bin" QELT_BENCH_OUT="$work/host.out" \
    /usr/bin/time -f '%M' -o "$work/$1.rss" "$bench" --benchmark_filter="$1" --benchmark_format=json \
    >"$work/$1.json" 2>"$work/$1.err"
  rm -f "$work/host.out"
}
run_host BM_Download
run_host BM_Upload

python3 - "$work" "$bytes" "$curl_download" "$curl_upload" <<'PY'
import json, sys
work, size, curl_down, curl_up = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
def host(name):
    data = json.load(open(f"{work}/{name}.json"))
    run = data["benchmarks"][0]
    if run.get("error_occurred"):
        sys.exit(f"{name}: {run.get('error_message')}")
    rss = int(open(f"{work}/{name}.rss").read().split()[-1]) / 1024
    return run["bytes_per_second"], rss
mib = 1024 * 1024
for label, name, curl in (("download", "BM_Download", curl_down), ("upload", "BM_Upload", curl_up)):
    speed, rss = host(name)
    print(f"{label} {size / mib:.0f} MiB: host {speed / mib:.1f} MiB/s, curl {curl / mib:.1f} MiB/s, "
          f"ratio {speed / curl:.2f}, host peak memory {rss:.1f} MiB")
PY
