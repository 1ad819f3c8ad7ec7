#!/usr/bin/env bash
# Fails when an #include in src/ crosses the layers. Arrows point downward
# only:
#   cli        may include everything (it wires the program together)
#   report     model, base        (it reads records; it never touches the network)
#   collect    model, net, base   (probes never include each other)
#   geoip      model, net, base
#   autoupdate model, net, base
#   model      base
#   net        base               (addresses, lookups, dialing, interfaces, HTTP, failure classes)
#   base       nothing of the product
# Usage: bash scripts/check_layers.sh [source root, default: src next to this script]
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)/src"}

allowed() {  # allowed <from folder> <to folder>
  local from=$1 to=$2
  [ "$from" = "$to" ] && return 0
  case "$from" in
    cli) return 0 ;;
    report) [ "$to" = model ] || [ "$to" = base ] ;;
    collect | geoip | autoupdate) [ "$to" = model ] || [ "$to" = net ] || [ "$to" = base ] ;;
    model | net) [ "$to" = base ] ;;
    *) return 1 ;;
  esac
}

layers="cli report collect geoip autoupdate model net base"
bad=0
while IFS= read -r -d '' file; do
  rel=${file#"$root"/}
  from=${rel%%/*}
  [ "$from" = "$rel" ] && continue  # files at the top of src/ (generated settings)
  case " $layers " in *" $from "*) ;; *) echo "unknown layer folder: src/$from ($rel)"; bad=1; continue ;; esac
  while IFS= read -r line; do
    inc=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"${line#*:}")
    to=${inc%%/*}
    [ "$to" = "$inc" ] && continue  # no folder: a sibling or the generated settings header
    case " $layers " in *" $to "*) ;; *) continue ;; esac
    if ! allowed "$from" "$to"; then
      echo "layer violation: src/$rel:${line%%:*} includes \"$inc\" ($from may not include $to)"
      bad=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "$root" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.hpp' -o -name '*.cc' \) -print0 | sort -z)

if [ "$bad" -ne 0 ]; then
  echo "includes cross the layers (see the table at the top of scripts/check_layers.sh)" >&2
  exit 1
fi
echo "layers OK"
