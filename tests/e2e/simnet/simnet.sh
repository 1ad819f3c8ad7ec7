#!/usr/bin/env bash
# A simulated internet for the whole program: every public host of the
# endpoint table gets a loopback address of its own inside a private user +
# network + mount namespace, where local servers play DNS, HTTP(S), NTP,
# STUN, mail and the maker's servers. The built binary runs there against
# them; its report, JSON, exit status and what the servers received are
# checked by checks.py. No packet can leave the namespace: it has no link
# to the outside at all.
#
#   bash tests/e2e/simnet/simnet.sh BUILD/corvane-cli [scenario ...]
#   bash tests/e2e/simnet/simnet.sh BUILD/corvane-cli all
#
# Scenarios: nonet healthy captive hijack dnsintercept m365 corp weaksite delivery schedule update,
# and the broken networks: dropall (nothing past the gateway answers), dnsdead
# (the resolvers never answer, addresses work), gwdead (the gateway is gone),
# proxyonly (direct traffic dropped, the web works through the office's
# proxy), proxyauth (that proxy answers 407), proxydown (that proxy refuses),
# inspect (a firewall re-signs every HTTPS connection with its own CA),
# webonly (a firewall lets only TCP 80 and 443 out and drops the rest)
# ("ci" = the set CTest runs, "all" = every scenario). Scenarios run in
# parallel namespaces (SIMNET_JOBS, default 4): they mostly wait on the
# program's own timers. SIMNET_KEEP=1 keeps the work directory for reading;
# SIMNET_PEEK=CMD runs CMD inside each world once its servers listen (a real
# tool beside the program; output in WORLD/peek.txt);
# SIMNET_VERBOSE=1 names the checks skipped for collectors not yet built;
# SIMNET_BENCH=1 (bench/whole_run.sh) runs only each scenario's first run,
# timed, and skips the checks.
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SRC=$(cd "$HERE/../../.." && pwd)

CI_SCENARIOS="nonet healthy captive hijack dnsintercept m365 corp weaksite delivery schedule update dropall dnsdead gwdead proxyonly proxyauth proxydown inspect webonly"
ALL_SCENARIOS="$CI_SCENARIOS"

# ------------------------------------------------------------------ inside
# Runs as "root" of the new user namespace, in the new network and mount
# namespaces: builds the network, starts the servers, runs the program.
inside() {
  local BIN=$1 WORK=$2 SC=$3
  local D=$WORK/$SC
  mkdir -p "$D/home" "$D/run"
  cd "$D/run"
  ip link set lo up
  local gwpid="" gspid=""
  local proxied=""
  case $SC in proxyonly | proxyauth | proxydown) proxied=1 ;; esac
  # Worlds whose internet lives behind the gateway, in its namespace.
  local behind=$proxied
  [ "$SC" = webonly ] && behind=1
  if [ "$SC" != nonet ]; then
    python3 - "$WORK/hosts.json" >"$D/addrs" <<'PY2'
import json, sys
for ip in ["8.8.8.8", "1.1.1.1"] + sorted(set(json.load(open(sys.argv[1])).values())):
    print("addr add %s/32 dev lo" % ip)
PY2
  fi
  if [ "$SC" = dropall ] || [ "$SC" = gwdead ] || [ -n "$behind" ]; then
    # A wired adapter whose gateway sits in a namespace of its own. dropall:
    # the gateway answers (ping, a refused port) and drops everything it
    # would forward into a black hole, with no error back. gwdead: nothing
    # holds the gateway's address, so not even ARP is answered. No public
    # address is local here.
    ip link add gw0 type veth peer name eth0
    ip link set eth0 up
    ip addr add 192.168.50.10/24 dev eth0
    unshare -n sleep infinity &
    gwpid=$!
    for _ in $(seq 50); do [ "$(readlink /proc/$gwpid/ns/net)" != "$(readlink /proc/self/ns/net)" ] && break; sleep 0.05; done
    ip link set gw0 netns "$gwpid"
    if [ "$SC" != gwdead ]; then
      nsenter -t "$gwpid" -n sh -c 'ip link set lo up; ip link set gw0 up; ip addr add 192.168.50.1/24 dev gw0
        echo 1 >/proc/sys/net/ipv4/conf/all/forwarding; ip route add blackhole default'
      # Proxy worlds: the internet lives behind the gateway, reached only
      # through the office's proxy there. webonly: reached directly, but
      # only on TCP 80 and 443.
      if [ -n "$behind" ]; then
        # The internet's addresses are local to the gateway's namespace, but
        # what comes in from the office (gw0) may reach only the gateway's
        # own address (and, in webonly, the web ports): the rest goes to the
        # black hole, before the local table.
        nsenter -t "$gwpid" -n sh -c 'ip route add local 192.168.50.1 dev gw0 table 200
          ip route add blackhole default table 200
          ip rule add iif gw0 lookup 200 pref 10
          ip rule add lookup local pref 100; ip rule del pref 0'
        if [ "$SC" = webonly ]; then
          # The hosts' loopback-range addresses travel over the link here.
          nsenter -t "$gwpid" -n sh -c 'echo 1 >/proc/sys/net/ipv4/conf/all/route_localnet
            echo 1 >/proc/sys/net/ipv4/conf/gw0/route_localnet
            ip rule add iif gw0 ipproto tcp dport 80 lookup local pref 5
            ip rule add iif gw0 ipproto tcp dport 443 lookup local pref 6'
          echo 1 >/proc/sys/net/ipv4/conf/all/route_localnet
          echo 1 >/proc/sys/net/ipv4/conf/eth0/route_localnet
          ip route del local 127.0.0.0/8 dev lo table local
          ip route add local 127.0.0.0/16 dev lo table local
          ip route add 127.10.0.0/16 via 192.168.50.1 dev eth0 src 192.168.50.10
        fi
        nsenter -t "$gwpid" -n ip -batch "$D/addrs"
        if [ -e /proc/sys/net/ipv6 ]; then
          nsenter -t "$gwpid" -n sh -c 'ip -6 addr add 2001:db8:100::1/128 dev lo nodad; ip -6 addr add 2001:db8:100::2/128 dev lo nodad' 2>/dev/null || true
        fi
      fi
    else
      nsenter -t "$gwpid" -n ip link set gw0 up
    fi
    ip route add default via 192.168.50.1 dev eth0
  elif [ "$SC" != nonet ]; then
    ip -batch "$D/addrs"
    # A wired adapter with a default gateway, as on a customer's desk. The
    # gateway end is a veth peer inside this same namespace; packets routed
    # to it are dropped there (no forwarding in a fresh namespace).
    # (Created peer first so that eth0 comes first in interface order.)
    if ip link add gw0 type veth peer name eth0 2>/dev/null; then
      : >"$D/veth"
      ip link set eth0 up
      ip link set gw0 up
      ip addr add 192.168.50.10/24 dev eth0
      ip addr add 192.168.50.1/32 dev gw0
      ip route add default via 192.168.50.1 dev eth0
      # Global IPv6 on the adapter; the v6-only web hosts live on lo.
      ip -6 addr add 2001:db8:50::10/64 dev eth0 nodad 2>/dev/null || true
      ip -6 route add default via 2001:db8:50::1 dev eth0 2>/dev/null || true
    fi
    if [ -e /proc/sys/net/ipv6 ]; then
      ip -6 addr add 2001:db8:100::1/128 dev lo nodad 2>/dev/null || true
      ip -6 addr add 2001:db8:100::2/128 dev lo nodad 2>/dev/null || true
    fi
  fi

  # System files: resolver at 127.0.0.53 (our DNS server; nothing listens
  # there in the no-network scenario), a stock hosts file, our CA only.
  printf '127.0.0.1\tlocalhost\n127.0.1.1\tsimnet-pc\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$D/hosts"
  printf 'nameserver 127.0.0.53\n' >"$D/resolv.conf"
  # A dead gateway is also the office's resolver, as on most small networks.
  [ "$SC" = gwdead ] && printf 'nameserver 192.168.50.1\n' >"$D/resolv.conf"
  mount --bind "$D/hosts" /etc/hosts
  mount --bind "$D/resolv.conf" /etc/resolv.conf
  # A host running systemd-resolved must not lend its upstream servers to
  # the simulated world: 127.0.0.53 is our own DNS server here.
  if [ -d /run/systemd/resolve ]; then mount -t tmpfs tmpfs /run/systemd/resolve; fi
  for b in /etc/ssl/certs/ca-certificates.crt /etc/pki/tls/certs/ca-bundle.crt; do
    [ -f "$b" ] && mount --bind "$WORK/certs/ca.pem" "$b"
  done
  export SSL_CERT_FILE=$WORK/certs/ca.pem
  export HOME=$D/home XDG_CACHE_HOME=$D/home/.cache USER=analista
  unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY no_proxy NO_PROXY
  export CORVANE_SHARE_SECRET=simnet-share-secret

  local spid=""
  if [ -n "$proxied" ]; then
    # This side keeps only its resolver (the public addresses it gives are
    # past the dead gateway); the gateway's side has the internet and the
    # proxy (none in proxydown: its port refuses).
    export http_proxy=http://192.168.50.1:3128 https_proxy=http://192.168.50.1:3128
    if [ "$SC" != proxydown ]; then
      mkdir -p "$D/gw"
      nsenter -t "$gwpid" -n python3 "$HERE/servers.py" "$WORK" "$D/gw" "$SC" 2>"$D/gw/servers.err" &
      gspid=$!
      for _ in $(seq 300); do [ -e "$D/gw/ready" ] && break; sleep 0.1; done
      [ -e "$D/gw/ready" ] || { cat "$D/gw/servers.err" >&2; echo "gateway servers did not start" >&2; return 1; }
    fi
  fi
  if [ "$SC" = webonly ]; then
    # The internet and its servers behind the gateway; this side keeps only
    # its resolver, which gives the hosts' own addresses.
    mkdir -p "$D/gw"
    nsenter -t "$gwpid" -n python3 "$HERE/servers.py" "$WORK" "$D/gw" healthy 2>"$D/gw/servers.err" &
    gspid=$!
    for _ in $(seq 300); do [ -e "$D/gw/ready" ] && break; sleep 0.1; done
    [ -e "$D/gw/ready" ] || { cat "$D/gw/servers.err" >&2; echo "gateway servers did not start" >&2; return 1; }
  fi
  if [ "$SC" != nonet ] && [ "$SC" != gwdead ]; then
    local role=$SC
    [ -n "$proxied" ] && role=dropall
    python3 "$HERE/servers.py" "$WORK" "$D" "$role" 2>"$D/servers.err" &
    spid=$!
    for _ in $(seq 300); do [ -e "$D/ready" ] && break; sleep 0.1; done
    [ -e "$D/ready" ] || { cat "$D/servers.err" >&2; echo "servers did not start" >&2; return 1; }
  fi

  # SIMNET_PEEK: a command run inside the world once its servers listen
  # (a real tool beside the program, e.g. dig), its output in peek.txt.
  if [ -n "${SIMNET_PEEK:-}" ]; then bash -c "$SIMNET_PEEK" >"$D/peek.txt" 2>&1 || true; fi

  # One or two runs per scenario (text and JSON side by side: the program
  # has one output mode per run). Each run: NAME then its options.
  local runs=()
  local url_ok=https://www.loja-segura.example
  case $SC in
    nonet|dropall|dnsdead|gwdead|baseline|proxyonly|proxyauth|proxydown|inspect|webonly) runs=("text -stdout -no-auto-update -exit-code" "json -json -no-auto-update") ;;
    healthy)  runs=("text -stdout -nome Ana -url $url_ok -no-pagespeed" "json -json -url $url_ok") ;;
    captive)  runs=("text -stdout -no-auto-update" "json -json -no-auto-update") ;;
    hijack)   runs=("text -stdout -no-auto-update -no-pagespeed -skip speed,traceroute -url http://www.loja-interceptada.example"
                    "json -json -no-auto-update -no-pagespeed -skip speed,traceroute -url http://www.loja-interceptada.example") ;;
    dnsintercept) runs=("text -stdout -no-auto-update -no-pagespeed" "json -json -no-auto-update -no-pagespeed") ;;
    m365)     runs=("text -stdout -no-auto-update" "json -json -no-auto-update") ;;
    corp)     runs=("text -stdout -no-auto-update -html $D/text.html -metrics $D/text.prom" "json -json -no-auto-update") ;;
    weaksite) runs=("text -stdout -no-auto-update -no-pagespeed -url https://www.loja-antiga.example -html $D/text.html -metrics $D/text.prom"
                    "json -json -no-auto-update -no-pagespeed -url https://www.loja-antiga.example") ;;
    delivery) runs=("json -json -share -send-zuq -phone 5511999990000 -nome Ana -email ana@cliente.example -replay 2 -replay-interval 1 -host fileserver.corp.example:445 -no-auto-update -no-pagespeed -url $url_ok") ;;
    update)   runs=("text -stdout") ;;
    schedule) runs=("sched -schedule-hours 1 -schedule-out $D/run/amostras -metrics $D/sched.prom -no-auto-update -no-pagespeed -url $url_ok") ;;
    # Benchmark only (bench/hostile_peers.sh): every peer misbehaves; every
    # reader of the network is exercised (update check on, -url, -host,
    # share upload and webhook).
    # The same without the delivery options (share upload, webhook).
    hostile-*-plain) runs=("text -stdout -url $url_ok -host fileserver.corp.example:445") ;;
    hostile-*) runs=("text -stdout -url $url_ok -host fileserver.corp.example:445 -share -send-zuq -phone 5511999990000") ;;
  esac
  local pids=() run
  for run in "${runs[@]}"; do
    # shellcheck disable=SC2086
    set -- $run
    local name=$1
    shift
    if [ "${SIMNET_BENCH:-0}" = 1 ]; then
      ( rc=0; python3 "$HERE/timerun.py" "$D/$name" "$BIN" "$@" || rc=$?; echo "$rc" >"$D/$name.rc" ) &
    else
      # A hung run ends as a failure (status 124) instead of stalling CTest.
      ( rc=0; timeout -k 10 600 "$BIN" "$@" >"$D/$name.stdout" 2>"$D/$name.stderr" || rc=$?
        echo "$rc" >"$D/$name.rc" ) &
    fi
    pids+=($!)
    # Benchmark: one run per scenario, alone, so the figures are its own.
    [ "${SIMNET_BENCH:-0}" = 1 ] && break
  done
  wait "${pids[@]}"
  [ -n "$spid" ] && kill "$spid" 2>/dev/null && wait "$spid" 2>/dev/null || true
  [ -n "$gspid" ] && kill "$gspid" 2>/dev/null && wait "$gspid" 2>/dev/null || true
  [ -n "$gwpid" ] && kill "$gwpid" 2>/dev/null && wait "$gwpid" 2>/dev/null || true
  return 0
}

if [ "${1:-}" = --inside ]; then
  shift
  inside "$@"
  exit $?
fi

# ------------------------------------------------------------------ outside
BIN=$(readlink -f "${1:?usage: simnet.sh BIN [scenario ...]}")
shift
SCENARIOS="$*"
[ -z "$SCENARIOS" ] || [ "$SCENARIOS" = ci ] && SCENARIOS=$CI_SCENARIOS
[ "$SCENARIOS" = all ] && SCENARIOS=$ALL_SCENARIOS
for t in unshare ip python3 openssl; do
  command -v $t >/dev/null || { echo "simnet: $t missing" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/simnet.XXXXXX)
[ "${SIMNET_KEEP:-0}" = 1 ] || trap 'rm -rf "$WORK"' EXIT

# One loopback address per host of the endpoint table, plus the maker's
# servers (build settings), the -url sites and the internal -host target.
python3 - "$SRC" "$WORK/hosts.json" <<'PY'
import json, re, sys
src, out = sys.argv[1], sys.argv[2]
names = re.findall(r'inline const std::string k\w+ = "([^"]+)";', open(src + "/src/model/endpoints.h").read())
hosts = [n for n in names if not n.startswith("/") and not re.fullmatch(r"[\d.]+", n)]
cm = open(src + "/CMakeLists.txt").read()
for var in ("RELEASE", "SHARE", "WEBHOOK"):
    m = re.search(r'set\(CORVANE_%s_HOST "([^"]+)"' % var, cm)
    hosts.append(m.group(1))
hosts += ["www.loja-segura.example", "www.loja-antiga.example", "www.loja-interceptada.example",
          "fileserver.corp.example"]
table = {h: "127.10.%d.%d" % (i // 250, i % 250 + 1) for i, h in enumerate(dict.fromkeys(hosts))}
json.dump(table, open(out, "w"), indent=1)
PY

# Test CA, one certificate naming every public host (and the two resolver
# literals), a modern site certificate, and a self-signed weak-site one.
C=$WORK/certs
mkdir -p "$C"
(
  cd "$C"
  q() { "$@" >/dev/null 2>&1 || { echo "simnet: openssl failed: $*" >&2; exit 1; }; }
  q openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Simnet Test Root CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout ca.key -out ca.pem
  sans=$(python3 -c 'import json,sys; print(",".join("DNS:"+h for h in json.load(open(sys.argv[1])) if not h.startswith("www.loja-")))' "$WORK/hosts.json")
  leaf() {  # leaf NAME CN SANS [CA]
    local ca=${4:-ca}
    q openssl req -newkey rsa:2048 -nodes -subj "/CN=$2" -keyout "$1.key" -out "$1.csr"
    printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' "$3" >"$1.ext"
    q openssl x509 -req -in "$1.csr" -CA "$ca.pem" -CAkey "$ca.key" -CAcreateserial -days 365 -sha256 \
      -extfile "$1.ext" -out "$1.pem"
  }
  leaf server outlook.office365.com "$sans,IP:1.1.1.1,IP:8.8.8.8"
  leaf site-modern www.loja-segura.example "DNS:www.loja-segura.example"
  leaf site-origin www.loja-interceptada.example "DNS:www.loja-interceptada.example"
  # A TLS-inspecting firewall re-signs port 443 with its own CA, which this
  # machine does not trust.
  q openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Firewall SSL Inspection CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout inspect-ca.key -out inspect-ca.pem
  leaf site-inspected www.loja-interceptada.example "DNS:www.loja-interceptada.example" inspect-ca
  # The inspect world: that firewall re-signs every public host.
  leaf server-inspected outlook.office365.com "$sans,IP:1.1.1.1,IP:8.8.8.8" inspect-ca
  q openssl req -x509 -newkey rsa:2048 -nodes -days 365 -subj "/CN=www.loja-antiga.example" \
    -addext "subjectAltName=DNS:www.loja-antiga.example" -keyout site-weak.key -out site-weak.pem
)

echo "simnet: scenarios: $SCENARIOS (work dir $WORK)"
printf '%s\n' $SCENARIOS | xargs -P "${SIMNET_JOBS:-4}" -I{} \
  unshare -rnm bash "$HERE/simnet.sh" --inside "$BIN" "$WORK" {} || true

if [ "${SIMNET_BENCH:-0}" = 1 ]; then
  echo "simnet: bench results in $WORK"
  exit 0
fi
fails=0
for sc in $SCENARIOS; do
  if python3 "$HERE/checks.py" "$SRC" "$WORK" "$sc"; then
    echo "simnet: $sc ok"
  else
    echo "simnet: $sc FAILED (stderr tail below)"
    tail -n 20 "$WORK/$sc/"*.stderr 2>/dev/null | sed 's/^/    /'
    fails=$((fails + 1))
  fi
done
[ "$fails" = 0 ] || { echo "simnet: $fails scenario(s) failed"; exit 1; }
echo "simnet: all passed"
