#!/usr/bin/env bash
# Index benchmark: for each size, make a tree of small recordings with zelgen, then time
#   (a) a baseline walk reading the first 4 KiB of every file,
#   (b) a full scan into a fresh database with `sonnexctl index`,
#   (c) a second full scan with nothing changed,
#   (d) a full scan after 1 % of the recordings were changed (a new comment, saved by
#       `sonnexctl annotate`) and 1 % more were added, from the index of (c) each time
# (each the best of three runs), and, on the largest index, the first page of `sonnexctl list`
# for a few filters. The ratios x(a) compare each with the walk of the unchanged tree.
# With SONNEX_BENCH_PG="host=...;port=...;user=...;password=..." (a PostgreSQL server, as
# scripts/pg-test-server prints it), (b) and (c) are timed on a database of that server too.
# Usage: bench/index/run.sh [BUILD_DIR]   (COUNTS="10000 100000" by default)
set -euo pipefail
build=$(realpath "${1:-build}")
counts=${COUNTS:-"10000 100000"}
zelgen=$build/tools/zelgen/zelgen
sonnexctl=$build/tools/sonnexctl/sonnexctl
walk=$build/bench/index/bench_walk_baseline
work=$(mktemp -d "${TMPDIR:-/tmp}/sonnex-bench-index.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Prints "seconds peak_kib" of a command (output discarded).
measure() {
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
        cat "$work/stderr" >&2
        return 1
    }
    cat "$work/time"
}

# The best of three runs ("seconds peak_kib"): timings on a shared machine vary by a fifth.
# After --fresh, each run starts from an empty data root; after --from DIR, from a copy of DIR.
best_of_three() {
    local from="" best="" t m
    if [ "$1" = --fresh ]; then from=none; shift; fi
    if [ "$1" = --from ]; then from=$2; shift 2; fi
    for i in 1 2 3; do
        if [ -n "$from" ]; then rm -rf "$SONNEX_DATA_ROOT"; fi
        if [ -n "$from" ] && [ "$from" != none ]; then cp -a "$from" "$SONNEX_DATA_ROOT"; fi
        read -r t m < <(measure "$@")
        if [ -z "$best" ] || awk -v t="$t" -v b="${best% *}" 'BEGIN { exit !(t < b) }'; then
            best="$t $m"
        fi
    done
    echo "$best"
}

printf '%-8s %-9s %10s %10s %9s %7s %7s\n' files run seconds files/s peak_MiB "x(a)" ""
for n in $counts; do
    tree=$work/tree-$n
    export SONNEX_DATA_ROOT=$work/root-$n
    "$zelgen" tree "$tree" --count "$n" --seed 1 --seconds 1-2 --encrypt 10 >/dev/null
    "$walk" "$tree" >/dev/null  # the page cache holds the tree for every run alike
    read -r ta ma < <(best_of_three "$walk" "$tree")
    read -r tb mb < <(best_of_three --fresh "$sonnexctl" index --folder "$tree" \
        --pass zelgen-one --pass zelgen-two)
    # The data root now holds the whole index: scan it again with nothing changed.
    read -r tc mc < <(best_of_three "$sonnexctl" index --folder "$tree" \
        --pass zelgen-one --pass zelgen-two)
    pg_rows=()
    if [ -n "${SONNEX_BENCH_PG:-}" ]; then
        declare -A pg=()
        IFS=';' read -r -a items <<<"$SONNEX_BENCH_PG"
        for item in "${items[@]}"; do pg[${item%%=*}]=${item#*=}; done
        printf '%s' "${pg[password]}" >"$work/pg-password"
        pg_args=(--db-server "${pg[host]}" --db-port "${pg[port]}" --db-user "${pg[user]}"
            --db-password-file "$work/pg-password")
        psql_run() {
            PGPASSWORD=${pg[password]} PGOPTIONS="-c client_min_messages=warning" \
                psql -q -h "${pg[host]}" -p "${pg[port]}" -U "${pg[user]}" -d postgres -c "$1" \
                >/dev/null
        }
        best=""
        for i in 1 2 3; do
            db=sonnex_bench_$$_$i
            psql_run "DROP DATABASE IF EXISTS $db"
            psql_run "CREATE DATABASE $db"
            read -r t m < <(measure "$sonnexctl" index --folder "$tree" --pass zelgen-one \
                --pass zelgen-two "${pg_args[@]}" --db-name "$db")
            if [ -z "$best" ] || awk -v t="$t" -v b="${best% *}" 'BEGIN { exit !(t < b) }'; then
                best="$t $m"
            fi
        done
        read -r tpb mpb <<<"$best"
        read -r tpc mpc < <(best_of_three "$sonnexctl" index --folder "$tree" --pass zelgen-one \
            --pass zelgen-two "${pg_args[@]}" --db-name "$db")
        for i in 1 2 3; do psql_run "DROP DATABASE IF EXISTS sonnex_bench_$$_$i"; done
        pg_rows=("pg-first $tpb $mpb" "pg-again $tpc $mpc")
    fi

    # Then change every hundredth recording and add a hundredth more, and scan again from the
    # index as it was.
    cp -a "$SONNEX_DATA_ROOT" "$work/indexed-$n"
    find "$tree" -name '*.zel' | sort | awk 'NR % 100 == 50' | while read -r file; do
        "$sonnexctl" annotate "$file" --pass zelgen-one --pass zelgen-two \
            --comment "changed for the benchmark" >/dev/null
    done
    "$zelgen" tree "$tree/added" --count $((n / 100)) --seed 2 --seconds 1-2 --encrypt 10 \
        >/dev/null
    "$walk" "$tree" >/dev/null
    read -r td md < <(best_of_three --from "$work/indexed-$n" "$sonnexctl" index \
        --folder "$tree" --pass zelgen-one --pass zelgen-two)
    for row in "a-walk $ta $ma" "b-first $tb $mb" "c-again $tc $mc" "d-changed $td $md" \
        "${pg_rows[@]}"; do
        read -r name t m <<<"$row"
        awk -v n="$n" -v name="$name" -v t="$t" -v m="$m" -v ta="$ta" 'BEGIN {
            printf "%-8d %-9s %10.2f %10.0f %9.1f %7.2f\n", n, name, t, (t > 0 ? n / t : 0),
                m / 1024, (ta > 0 ? t / ta : 0) }'
    done
    if [ ${#pg_rows[@]} -gt 0 ]; then
        awk -v pb="$tpb" -v pc="$tpc" -v b="$tb" -v c="$tc" 'BEGIN {
            printf "%-8s PostgreSQL against SQLite: first scan %.2fx, rescan %.2fx\n", "",
                (b > 0 ? pb / b : 0), (c > 0 ? pc / c : 0) }'
    fi
done

# First pages from the largest index.
filters=$work/filters
mkdir -p "$filters"
cat >"$filters/caller.xml" <<'XML'
<ZelFilter version="1"><CallerID><Mask>5*</Mask></CallerID></ZelFilter>
XML
folder=$(find "$tree" -mindepth 1 -maxdepth 1 -type d | sort | head -n 1)
echo
printf '%-40s %10s\n' "list (first 50 of ${n} calls)" ms
for sort in date_time callerid; do
    for filter in "folder|--folder $folder" "time frame|--from 2024-01-20 --to 2024-02-10" \
                "caller-id mask|--filter $filters/caller.xml" \
                "combined|--filter $filters/caller.xml --folder $folder --from 2024-01-20 --to 2024-02-10"; do
        name=${filter%%|*}
        read -r -a args <<<"${filter#*|}"
        start=$(date +%s%N)
        "$sonnexctl" list --limit 50 --sort "$sort" "${args[@]}" >/dev/null
        end=$(date +%s%N)
        printf '%-40s %10d\n' "$name, by $sort" $(((end - start) / 1000000))
    done
done
