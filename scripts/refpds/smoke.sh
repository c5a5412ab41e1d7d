#!/usr/bin/env bash
# Manual smoke check of the reference PDS: starts it, walks the calls the
# publisher makes (invite, account, session, post, blob, profile) and shows
# how the PDS refuses the inputs we have to guard against.
# Needs node (with `npm ci` done at the repo root) and curl.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
admin_password=${REFPDS_ADMIN_PASSWORD:-refpds-admin}
export REFPDS_ADMIN_PASSWORD=$admin_password

work=$(mktemp -d)
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
ok() { echo "ok    $*"; }
bad() { echo "FAIL  $*"; failures=$((failures + 1)); }

# jget PATH: prints a member of the JSON on stdin ("a.b.0.c"); objects as JSON.
jget() {
  node -e '
    let s = "";
    process.stdin.on("data", (d) => (s += d)).on("end", () => {
      let v;
      try { v = JSON.parse(s); } catch { v = undefined; }
      for (const k of process.argv[1].split(".")) v = v?.[k];
      if (v === undefined || v === null) v = "";
      console.log(typeof v === "object" ? JSON.stringify(v) : String(v));
    });' "$1"
}

# xrpc METHOD NSID [curl args...]: sets $status and $body.
xrpc() {
  local method=$1 nsid=$2
  shift 2
  status=$(curl -sS -o "$work/body" -w '%{http_code}' -X "$method" \
    "$pds/xrpc/$nsid" "$@")
  body=$(cat "$work/body")
}

post_json() {
  local nsid=$1 json=$2
  shift 2
  xrpc POST "$nsid" -H 'Content-Type: application/json' --data-binary "$json" "$@"
}

# refused LABEL STATUS MESSAGE: checks the last call failed with that HTTP
# status and exactly that message.
refused() {
  local label=$1 want_status=$2 want=$3 msg
  msg=$(jget message <<<"$body")
  echo "      $label -> $status $(jget error <<<"$body"): \"$msg\""
  if [[ $status != "$want_status" ]]; then
    bad "$label: want $want_status, got $status"
  elif [[ $msg != "$want" ]]; then
    bad "$label: want \"$want\""
  else
    ok "$label refused"
  fi
}

# --- start ------------------------------------------------------------------
started=$(date +%s%N)
node "$here/start.mjs" >"$work/out" 2>"$work/err" &
server_pid=$!
for _ in $(seq 1 600); do
  grep -q '^READY ' "$work/out" && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^READY ' "$work/out"; then
  echo "reference PDS did not start:" >&2
  cat "$work/err" >&2
  exit 1
fi
ready=$(grep '^READY ' "$work/out")
pds=$(sed -n 's/.* pds=\([^ ]*\).*/\1/p' <<<"$ready")
echo "$ready (after $(( ($(date +%s%N) - started) / 1000000 )) ms)"

# --- invite, account, session -----------------------------------------------
post_json com.atproto.server.createInviteCode '{"useCount":10}' \
  -u "admin:$admin_password"
invite=$(jget code <<<"$body")
[[ $status == 200 && -n $invite ]] && ok "invite code $invite" ||
  bad "createInviteCode: $status $body"

handle=example-technology.test
password=smoke-password
post_json com.atproto.server.createAccount \
  "{\"handle\":\"$handle\",\"email\":\"technology@example.com\",\"password\":\"$password\",\"inviteCode\":\"$invite\"}"
did=$(jget did <<<"$body")
[[ $status == 200 && $did == did:plc:* ]] && ok "account $handle $did" ||
  bad "createAccount: $status $body"

post_json com.atproto.server.createSession \
  "{\"identifier\":\"$handle\",\"password\":\"$password\"}"
jwt=$(jget accessJwt <<<"$body")
[[ $status == 200 && -n $jwt ]] && ok "session for $(jget handle <<<"$body")" ||
  bad "createSession: $status $body"
auth=(-H "Authorization: Bearer $jwt")

# --- post with a tag facet and a link card ----------------------------------
now=$(date -u +%Y-%m-%dT%H:%M:%S.000Z)
# "#Technology" is bytes 0..11 of the text.
post_record=$(cat <<EOF
{"\$type":"app.bsky.feed.post","text":"#Technology #OpenSource","createdAt":"$now",
 "langs":["en"],
 "facets":[
  {"index":{"byteStart":0,"byteEnd":11},"features":[{"\$type":"app.bsky.richtext.facet#tag","tag":"Technology"}]},
  {"index":{"byteStart":12,"byteEnd":23},"features":[{"\$type":"app.bsky.richtext.facet#tag","tag":"OpenSource"}]}],
 "embed":{"\$type":"app.bsky.embed.external","external":{
  "uri":"https://example.com/articles/42","title":"An example article",
  "description":"What the article is about."}}}
EOF
)
create_post() {
  post_json com.atproto.repo.createRecord \
    "{\"repo\":\"$did\",\"collection\":\"app.bsky.feed.post\",\"rkey\":\"$1\",\"record\":$2}" \
    "${auth[@]}"
}
create_post 3krsixpamo2z5 "$post_record"
vs=$(jget validationStatus <<<"$body")
[[ $status == 200 && $vs == valid ]] &&
  ok "post $(jget uri <<<"$body") validationStatus=$vs" ||
  bad "createRecord post: $status $body"

xrpc GET "com.atproto.repo.listRecords?repo=$did&collection=app.bsky.feed.post"
listed=$(jget records.0.uri <<<"$body")
[[ $status == 200 && $listed == */app.bsky.feed.post/3krsixpamo2z5 &&
   $(jget records.0.value.facets.0.features.0.tag <<<"$body") == Technology &&
   $(jget records.0.value.embed.external.uri <<<"$body") == https://example.com/articles/42 ]] &&
  ok "listRecords shows $listed" || bad "listRecords: $status $body"

# --- avatar blob and profile ------------------------------------------------
# A 1x1 PNG.
base64 -d >"$work/avatar.png" <<<'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=='
xrpc POST com.atproto.repo.uploadBlob -H 'Content-Type: image/png' \
  --data-binary "@$work/avatar.png" "${auth[@]}"
blob=$(jget blob <<<"$body")
[[ $status == 200 && $(jget blob.mimeType <<<"$body") == image/png ]] &&
  ok "blob $blob" || bad "uploadBlob: $status $body"

post_json com.atproto.repo.putRecord \
  "{\"repo\":\"$did\",\"collection\":\"app.bsky.actor.profile\",\"rkey\":\"self\",\"record\":{\"\$type\":\"app.bsky.actor.profile\",\"displayName\":\"Example Technology\",\"description\":\"News from example.com\",\"avatar\":$blob}}" \
  "${auth[@]}"
vs=$(jget validationStatus <<<"$body")
[[ $status == 200 && $vs == valid ]] &&
  ok "profile $(jget uri <<<"$body") validationStatus=$vs" ||
  bad "putRecord profile: $status $body"

xrpc GET "com.atproto.repo.getRecord?repo=$did&collection=app.bsky.actor.profile&rkey=self"
[[ $status == 200 && $(jget value.avatar.ref <<<"$body") == "$(jget ref <<<"$blob")" ]] &&
  ok "profile avatar reads back" || bad "getRecord profile: $status $body"

# --- refusals ---------------------------------------------------------------
# The PDS does not map this one to a 4xx: its log says "There is already a
# value at key: app.bsky.feed.post/3krsixpamo2z5", the client gets a 500.
create_post 3krsixpamo2z5 "$post_record"
refused "createRecord with an existing rkey" 500 "Internal Server Error"

for h in abc.feeds.test ab.test; do
  post_json com.atproto.server.createAccount \
    "{\"handle\":\"$h\",\"email\":\"$h@example.com\",\"password\":\"$password\",\"inviteCode\":\"$invite\"}"
  case $h in
    abc.feeds.test) refused "handle $h" 400 "Invalid characters in handle" ;;
    ab.test) refused "handle $h" 400 "Handle too short" ;;
  esac
done

long_text=$(printf 'a%.0s' $(seq 1 301))
create_post 3krsixpamo2z6 "{\"\$type\":\"app.bsky.feed.post\",\"text\":\"$long_text\",\"createdAt\":\"$now\"}"
refused "post text of 301 graphemes" 400 \
  "Invalid app.bsky.feed.post record: grapheme too big (maximum 300, got 301) at \$.record.text"

if ((failures > 0)); then
  echo "smoke: $failures check(s) failed"
  exit 1
fi
echo "smoke: all checks passed"
