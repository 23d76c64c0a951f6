# Bash completion for elmerge: option names, the values of the options that take a word, file names
# for the rest.
_elmerge() {
    local current previous
    current=${COMP_WORDS[COMP_CWORD]}
    previous=${COMP_WORDS[COMP_CWORD-1]}
    case $previous in
        --mode) COMPREPLY=($(compgen -W "by-date side-by-side" -- "$current")); return ;;
        --fill) COMPREPLY=($(compgen -W "blank zero na nodata common previous next" -- "$current")); return ;;
        --order) COMPREPLY=($(compgen -W "oldest-first newest-first" -- "$current")); return ;;
        --input-order) COMPREPLY=($(compgen -W "auto oldest-first newest-first" -- "$current")); return ;;
        --keep) COMPREPLY=($(compgen -W "newest oldest" -- "$current")); return ;;
        --format) COMPREPLY=($(compgen -W "csv table xlsx" -- "$current")); return ;;
        --max-age) COMPREPLY=($(compgen -W "1d 3d 12h 90m 1b 2b" -- "$current")); return ;;
        --beyond-max-age) COMPREPLY=($(compgen -W "empty zero na nd" -- "$current")); return ;;
        --delimiter|--output-delimiter) COMPREPLY=($(compgen -W "tab , ; |" -- "$current")); return ;;
        --prefix) COMPREPLY=($(compgen -W "stem" -- "$current")); return ;;
        --demo) COMPREPLY=($(compgen -d -- "$current")); return ;;
        --date-column|--limit|--header-rows|--max-gap-rows|--threads|--comment|--date-format) return ;;
    esac
    if [[ $current == -* ]]; then
        local options
        options=$(elmerge --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u)
        COMPREPLY=($(compgen -W "$options -e -o -q" -- "$current"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$current"))
}
complete -o filenames -F _elmerge elmerge
