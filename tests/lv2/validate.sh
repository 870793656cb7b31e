#!/usr/bin/env bash
# Checks the built LV2 bundle without a host: its Turtle against the LV2 schemas (sord_validate),
# then lilv's own reading of it (lv2info) with this bundle and the system's LV2 core on the LV2 path.
#
# Debian has no lv2lint; sord_validate is the schema check. JUCE 7.0.5 writes the bundle's Turtle,
# and these findings of sord_validate are in what it writes, not in anything of ours; any other
# finding fails:
# - the presets' program number property (<URI:Program>) is declared nowhere, so it is an
#   "undefined property" with "no label" (hosts read it through the plug-in's state interface);
# - doap:maintainer and doap:release on the plug-in, which the schemas give to doap:Project only;
# - lv2:portProperty (toggled, enumeration) on parameters, which the schemas give to ports only;
# - ui:noUserResize listed as extension data and opts:interface as an optional feature of the UI.
set -euo pipefail
bundle=$(realpath "${1:?usage: validate.sh PATH/Orlune.lv2}")
uri=urn:veskwood:orlune

# The LV2 specifications and schemas alone (the lv2-dev package's Turtle), not every plug-in that
# happens to be installed beside them.
schemas=$(dpkg -L lv2-dev | grep '^/usr/lib/lv2/.*\.ttl$' | sort)
# Each finding as one line: message|subject|predicate|object.
# shellcheck disable=SC2086
findings=$(sord_validate $schemas "$bundle"/*.ttl 2>&1 |
  awk '/^error: /{if(b!="")print b; b=substr($0,8); next} /^Found/{next} NF{b=b "|" $1} END{if(b!="")print b}' || true)
known='^(Use of undefined property|Property <'"$uri"':Program> has no label)\|[^|]*\|'"$uri"':Program\|'
known+='|^Subject not in domain <http://usefulinc.com/ns/doap#Project>\|'"$uri"'\|http://usefulinc.com/ns/doap#(maintainer|release)\|'
known+='|^Subject not in domain <http://lv2plug.in/ns/lv2core#Port>\|'"$uri"':[a-z_]+\|http://lv2plug.in/ns/lv2core#portProperty\|'
known+='|^Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData>\|'"$uri"':UI\|[^|]*\|http://lv2plug.in/ns/extensions/ui#noUserResize$'
known+='|^Object not in range <http://lv2plug.in/ns/lv2core#Feature>\|'"$uri"':UI\|[^|]*\|http://lv2plug.in/ns/ext/options#interface$'
unexpected=$(grep -Ev "$known" <<<"$findings" || true)
if [ -n "$unexpected" ]; then
  echo "validate: sord_validate findings beyond the known ones of JUCE's Turtle:" >&2
  echo "$unexpected" >&2
  exit 1
fi

# The LV2 core from the system for the plug-in classes; the bundle's folder before any installed copy.
info=$(LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2" lv2info "$uri" 2>&1)
fail() { echo "validate: $1" >&2; echo "$info" >&2; exit 1; }
grep -q "^$uri" <<<"$info" || fail "lv2info does not find $uri"
grep -q "Name: *Orlune" <<<"$info" || fail "name is not Orlune"
grep -q "Class: *Reverb" <<<"$info" || fail "class is not Reverb"
[ "$(grep -c "http://lv2plug.in/ns/lv2core#AudioPort" <<<"$info")" -eq 4 ] || fail "not two audio inputs and two outputs"
echo "validate: $bundle: schema findings only the known ones of JUCE's Turtle; lv2info reads it"
