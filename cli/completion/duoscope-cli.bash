# bash completion for duoscope-cli.
# The commands and each command's options are read from the program's own help, so the
# completion never offers an option that the installed program does not take.

_duoscope_cli_inputs='@(bmp|gif|jpg|jpeg|jps|pns|mpo|png|tif|tiff|webp|wmf)'
_duoscope_cli_outputs='@(bmp|png|jpg|jpeg)'
# combine writes the stereo files and the wiggle animation too.
_duoscope_cli_combine_outputs='@(bmp|png|jpg|jpeg|mpo|jps|pns|gif|webp)'

# The words of "duoscope-cli [COMMAND] --help" that start with a dash, once per session.
_duoscope_cli_options()
{
    local prog=$1 cmd=$2 var
    var="_duoscope_cli_opts_${cmd//-/_}"
    if [[ -z ${!var-} ]]; then
        printf -v "$var" '%s' "$("$prog" "$cmd" --help 2>/dev/null |
            grep -oE '(^|[ ,])--?[a-zA-Z][a-zA-Z0-9-]*' | tr -d ' ,' | sort -u | tr '\n' ' ')"
    fi
    printf '%s' "${!var}"
}

_duoscope_cli_commands()
{
    "$1" --help 2>/dev/null | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'
}

# Completes files whose extension (in any case) matches the pattern, and folders.
_duoscope_cli_files()
{
    local pattern=$1 cur=$2
    local IFS=$'\n'
    shopt -s nocaseglob nocasematch extglob
    local f
    COMPREPLY=()
    for f in $(compgen -f -- "$cur"); do
        if [[ -d $f ]]; then
            COMPREPLY+=("$f/")
        elif [[ $f == *.$pattern ]]; then
            COMPREPLY+=("$f")
        fi
    done
    shopt -u nocaseglob nocasematch
    compopt -o nospace -o filenames 2>/dev/null
}

_duoscope_cli()
{
    local cur prev prog cmd i
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    prog=${COMP_WORDS[0]}
    cmd=
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} != -* ]]; then
            cmd=${COMP_WORDS[i]}
            break
        fi
    done

    if [[ -z $cmd ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(_duoscope_cli_commands "$prog")" -- "$cur"))
        fi
        return
    fi

    case $prev in
        -o | --output)
            if [[ $cmd == combine ]]; then
                _duoscope_cli_files "$_duoscope_cli_combine_outputs" "$cur"
            else
                _duoscope_cli_files "$_duoscope_cli_outputs" "$cur"
            fi
            return ;;
        --pairs | --pairs-left | --pairs-right)
            COMPREPLY=($(compgen -d -- "$cur"))
            compopt -o filenames 2>/dev/null
            return ;;
        --glasses)
            COMPREPLY=($(compgen -W 'red-cyan cyan-red red-blue blue-red green-magenta magenta-green amber-blue blue-amber' -- "$cur"))
            return ;;
        --method)
            COMPREPLY=($(compgen -W 'channels half-colour grey dubois' -- "$cur"))
            return ;;
        --side-by-side)
            COMPREPLY=($(compgen -W 'parallel cross' -- "$cur"))
            return ;;
        --layout)
            COMPREPLY=($(compgen -W 'side-by-side cross over-under under-over half-side-by-side half-over-under rows columns checkerboard wiggle' -- "$cur"))
            return ;;
        --sampling)
            COMPREPLY=($(compgen -W '444 422 420' -- "$cur"))
            return ;;
        --format)
            if [[ $cmd == combine ]]; then
                COMPREPLY=($(compgen -W 'bmp png jpg mpo jps pns gif webp' -- "$cur"))
            else
                COMPREPLY=($(compgen -W 'bmp png jpg' -- "$cur"))
            fi
            return ;;
        --offset)
            COMPREPLY=($(compgen -W 'auto' -- "$cur"))
            return ;;
        --fit)
            COMPREPLY=($(compgen -W 'crop scale' -- "$cur"))
            return ;;
        --matrix)
            COMPREPLY=($(compgen -f -- "$cur"))
            compopt -o filenames 2>/dev/null
            return ;;
        --quality | --jobs | --threads | --shard | --dy | --size | --delay)
            return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_duoscope_cli_options "$prog" "$cmd")" -- "$cur"))
        return
    fi
    _duoscope_cli_files "$_duoscope_cli_inputs" "$cur"
}

complete -F _duoscope_cli duoscope-cli
