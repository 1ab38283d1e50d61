# Shared by the end-to-end scripts: arguments, a temporary working directory
# and the check that a reader is installed.
IGOCONV=$(realpath "$1")
SAMPLE=$(realpath "$2")
SOURCE=$(realpath "$3")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

need() {
  if ! command -v "$1" >/dev/null 2>&1; then
    if [ "${IGOCONV_REQUIRE_READERS:-0}" = 1 ]; then
      echo "FAIL: $1 is not installed" >&2
      exit 1
    fi
    echo "SKIP: $1 is not installed"
    exit 77
  fi
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
