#!/usr/bin/env bash
# Remote accounts: parse a 4 MiB PROPFIND answer against xmllint --stream, and list a
# 5,000-entry remote folder end to end against curl sending the same PROPFIND. Ends with one row
# each: ours, the peer, the ratio of the medians and the budget.
set -euo pipefail
BUILD_DIR=${BUILD_DIR:-build/release}
work=$(mktemp -d /tmp/kavo-remote-bench.XXXXXX)
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# An answer shaped as a DAV server writes it, just under the listing limit.
python3 - "$work/answer.xml" <<'PY'
import sys
limit = 4 * 1024 * 1024 - 4096
head = '<?xml version="1.0" encoding="utf-8"?>\n<D:multistatus xmlns:D="DAV:">\n'
tail = '</D:multistatus>\n'
parts, size, i = [head], len(head) + len(tail), 0
while True:
    entry = ('<D:response xmlns:lp1="DAV:"><D:href>/dav/bench/Report%20' + str(i) + '.pdf</D:href><D:propstat><D:prop>'
             '<lp1:resourcetype/><lp1:getcontentlength>' + str(1000 + i) + '</lp1:getcontentlength>'
             '<lp1:getetag>"' + format(i, 'x') + '-5f1a"</lp1:getetag><D:getcontenttype>application/pdf</D:getcontenttype>'
             '</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat><D:propstat><D:prop><D:displayname/></D:prop>'
             '<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response>\n')
    if size + len(entry) > limit:
        break
    parts.append(entry)
    size += len(entry)
    i += 1
parts.append(tail)
open(sys.argv[1], 'w').write(''.join(parts))
PY
echo "answer: $(stat -c %s "$work/answer.xml") bytes, $("$BUILD_DIR/bench/parse-propfind" "$work/answer.xml") entries"
# Medians of a hyperfine JSON export, in command order.
medians() { grep -o '"median": *[0-9.eE+-]*' "$1" | sed 's/.*: *//'; }
ratio() {  # LABEL OURS PEER PEER_NAME TARGET
  awk -v label="$1" -v ours="$2" -v peer="$3" -v name="$4" -v target="$5" 'BEGIN {
    printf "%-16s ours %8.1f ms   %-16s %8.1f ms   ratio %.2f (target <= %s)\n", label, ours * 1000, name, peer * 1000, ours / peer, target
  }'
}

hyperfine -N --warmup 3 --runs 30 --export-json "$work/parse.json" \
  "$BUILD_DIR/bench/parse-propfind $work/answer.xml" \
  "xmllint --stream --noout $work/answer.xml"

# The listing end to end: our client (account store, vault, HTTPS, parse) against curl.
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
coproc SERVER { "$BUILD_DIR/bench/remote-server" 5000; }
server_pid=$SERVER_PID
declare -A info
while read -r line <&"${SERVER[0]}"; do
  [[ $line == ready ]] && break
  info[${line%%=*}]=${line#*=}
done
export KAVO_NET_CA_FILE=${info[ca]} DBUS_SESSION_BUS_ADDRESS=${info[bus]}
printf '%s\n%s' '<?xml version="1.0" encoding="utf-8"?>' \
  '<D:propfind xmlns:D="DAV:"><D:prop><D:displayname/><D:getcontentlength/><D:getcontenttype/><D:getetag/><D:resourcetype/></D:prop></D:propfind>' \
  > "$work/propfind.xml"
echo "listing: $("$BUILD_DIR/bench/list-remote" bench) entries"
hyperfine -N --warmup 2 --runs 20 --export-json "$work/list.json" \
  "$BUILD_DIR/bench/list-remote bench" \
  "curl -s -o /dev/null --cacert ${info[ca]} -u '${info[user]}:${info[password]}' -X PROPFIND -H 'Depth: 1' -H 'Content-Type: application/xml; charset=utf-8' --data-binary @$work/propfind.xml ${info[url]}"
mapfile -t parse_medians < <(medians "$work/parse.json")
mapfile -t list_medians < <(medians "$work/list.json")
ratio "parse PROPFIND" "${parse_medians[0]}" "${parse_medians[1]}" "xmllint --stream" 1.0
ratio "list 5,000" "${list_medians[0]}" "${list_medians[1]}" "curl" 1.2
