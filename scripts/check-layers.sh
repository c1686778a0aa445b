#!/usr/bin/env bash
# Fails, naming file and line, on an include or a link that runs against the layers: the engine includes no
# game header; only the two fronts (engine/sdl, engine/headless) include SDL; the game's folders neither
# include nor link a front; cloud/ includes nothing of the game or the engine; protocol/ (the record format
# both share) includes nothing of the game, the engine or the service. app/ wires everything. Among the game's
# folders each includes and links only its own floor and the floors below (design.md, Layers), and core/
# reaches the host only through the host bridge in online/.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
game='ads|config|core|fx|host|online|panels|save|ui'
faults=0
check() { # what, grep pattern, paths...
  local what=$1 pattern=$2
  shift 2
  local hits
  hits=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='CMakeLists.txt' "$pattern" "$@" 2>/dev/null)
  if [[ -n $hits ]]; then
    printf '%s:\n%s\n' "$what" "$hits" >&2
    faults=1
  fi
}
engine_core=$(find engine -maxdepth 1 -type f)
include_game="^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($game|app|cloud)/"
include_sdl='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]SDL'
include_front='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]engine/(sdl|headless)/'
link_game="blessing::($game|boot)\\b"
link_front='blessing::engine_(sdl|headless)\b|PkgConfig::SDL2|SDL2::'

# shellcheck disable=SC2086
check "the engine includes a game header" "$include_game" $engine_core engine/sdl engine/headless
# shellcheck disable=SC2086
check "the engine links a game library" "$link_game" $engine_core engine/sdl engine/headless
# shellcheck disable=SC2086
check "the engine outside its fronts includes SDL or a front" "$include_sdl|$include_front" $engine_core
# shellcheck disable=SC2086
check "the engine outside its fronts links a front" "$link_front" engine/CMakeLists.txt
dirs=()
for d in ads config core fx host online panels save ui; do [[ -d $d ]] && dirs+=("$d"); done
check "a game folder includes SDL or a front" "$include_sdl|$include_front" "${dirs[@]}"
check "a game folder links a front" "$link_front" "${dirs[@]}"
# The game's floors, top first; a folder may include and link its own floor and those below.
floors=('app' 'panels fx' 'ads online' 'core' 'config ui save' 'host' 'protocol')
above=()
for floor in "${floors[@]}"; do
  if ((${#above[@]})); then
    up=$(IFS='|'; echo "${above[*]}")
    links=${up//app/boot}
    for d in $floor; do
      [[ -d $d ]] || continue
      check "$d/ includes a folder above its floor ($up)" \
        "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($up)/" "$d"
      check "$d/ links a library above its floor" "blessing::($links)\\b" "$d"
    done
  fi
  read -ra here <<<"$floor"
  above+=("${here[@]}")
done
if [[ -d core ]]; then
  check "core/ includes the host (it goes through the host bridge in online/)" \
    "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]host/" core
  check "core/ links the host" 'blessing::host\b' core
fi
if [[ -d cloud ]]; then
  check "cloud/ includes the game or the engine" "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($game|app|engine)/" cloud
  check "cloud/ links the game or the engine" "$link_game|blessing::engine" cloud
fi
if [[ -d protocol ]]; then
  check "protocol/ includes the game, the engine or the service" "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($game|app|engine|cloud)/" protocol
  check "protocol/ links the game, the engine or the service" "$link_game|blessing::(engine|cloud)\\b" protocol
fi
if ((faults)); then
  echo "check-layers: dependencies that run the wrong way (see design.md, Layers)" >&2
  exit 1
fi
echo "check-layers: every include and link runs downwards"
