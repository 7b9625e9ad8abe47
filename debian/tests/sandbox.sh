# Sourced by the tests: starts the installed tavrik-sandbox on a free
# loopback port with the demo account, sets $address to its service, $wsdl
# to its description, and stops it when the test exits.
work=${AUTOPKGTEST_TMP:-$(mktemp -d)}
tavrik-sandbox --port 0 --quiet --settle 0 >"$work/sandbox.out" &
sandbox_pid=$!
trap 'kill "$sandbox_pid" 2>/dev/null || true' EXIT
i=0
until grep -q '^listening on ' "$work/sandbox.out"; do
    kill -0 "$sandbox_pid" || { echo "tavrik-sandbox stopped before listening" >&2; exit 1; }
    [ "$i" -lt 100 ] || { echo "tavrik-sandbox did not listen within 10 s" >&2; exit 1; }
    sleep 0.1
    i=$((i + 1))
done
base=$(sed -n 's/^listening on //p' "$work/sandbox.out")
address=$base/TavrikWebservice.svc
wsdl="$address?wsdl"
# Loopback calls stay local whatever proxy the testbed has.
export no_proxy='*'
export TAVRIK_USERNAME=demo TAVRIK_PASSWORD=demo1370
