# SPDX-License-Identifier: GPL-3.0-or-later
# bash completion for duoscope-cli, on bash-completion's own helpers (_init_completion,
# _filedir), which leave the user's shell options as they are.
# The commands, each command's options and the values an option's help lists as <a|b|c>
# are read from the program's own help, so that the completion offers what the installed
# program takes, and only that.

# The formats' extensions and --format values, as the program's format table has them
# (platform/formats/pictureformat.cpp; tst_format_table holds these lines to it).
_duoscope_cli_inputs='bmp|png|jpg|jpeg|mpo|jps|pns|heic|heif|gif|webp|tif|tiff|avif|wmf'
_duoscope_cli_outputs='bmp|png|jpg|jpeg'
# combine writes the stereo files and the wiggle animation too.
_duoscope_cli_combine_outputs='bmp|png|jpg|jpeg|mpo|jps|pns|heic|heif|gif|webp'
_duoscope_cli_formats='bmp png jpg'
_duoscope_cli_combine_formats='bmp png jpg mpo jps pns heic gif webp'

# The options of "duoscope-cli COMMAND --help", one a line: "NAMES SYNTAX", the names joined
# by commas ("-o,--output FILE", "--align auto|none", "--strip"); read once per session.
_duoscope_cli_help()
{
    local prog=$1 cmd=$2 var
    var="_duoscope_cli_help_${cmd//-/_}"
    if [[ -z ${!var-} ]]; then
        printf -v "$var" '%s' "$("$prog" "$cmd" --help 2>/dev/null |
            sed -n -E 's/^  (-[A-Za-z0-9?], )?(--[a-z0-9-]+)( <([^>]*)>)?([[:space:]].*)?$/\1\2 \4/p' |
            sed -E 's/^(-[A-Za-z0-9?]), /\1,/')"
    fi
    printf '%s\n' "${!var}"
}

_duoscope_cli_commands()
{
    "$1" --help 2>/dev/null | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'
}

_duoscope_cli()
{
    local cur prev words cword
    # -n = keeps "--name=value" apart at the "=", so a value after "=" completes as one.
    _init_completion -s -n : || return

    local prog=${words[0]} cmd= i
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} != -* ]]; then
            cmd=${words[i]}
            break
        fi
    done

    if [[ -z $cmd ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '-h --help -V --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$(_duoscope_cli_commands "$prog")" -- "$cur"))
        fi
        return
    fi

    local help names syntax line
    help=$(_duoscope_cli_help "$prog" "$cmd")

    if [[ $prev == -* ]]; then
        syntax=
        local known=
        while read -r names syntax; do
            if [[ ,$names, == *,"$prev",* ]]; then
                known=1
                break
            fi
        done <<<"$help"
        if [[ $known && -n $syntax ]]; then
            case $syntax in
                FILE)
                    case $prev in
                        -o | --output)
                            if [[ $cmd == combine ]]; then
                                _filedir "$_duoscope_cli_combine_outputs"
                            else
                                _filedir "$_duoscope_cli_outputs"
                            fi ;;
                        --right | --left) _filedir "$_duoscope_cli_inputs" ;;
                        *) _filedir ;;
                    esac ;;
                DIR) _filedir -d ;;
                TYPE)
                    COMPREPLY=($(compgen -W 'red-cyan cyan-red red-blue blue-red green-magenta magenta-green amber-blue blue-amber' -- "$cur")) ;;
                LAYOUT)
                    COMPREPLY=($(compgen -W 'side-by-side cross over-under under-over half-side-by-side half-over-under rows columns checkerboard wiggle' -- "$cur")) ;;
                EXT)
                    if [[ $cmd == combine ]]; then
                        COMPREPLY=($(compgen -W "$_duoscope_cli_combine_formats" -- "$cur"))
                    else
                        COMPREPLY=($(compgen -W "$_duoscope_cli_formats" -- "$cur"))
                    fi ;;
                *'|'*)
                    # The lower-case words of the list; DX,DY and such are for the user to type.
                    local word values=()
                    local IFS='|'
                    for word in $syntax; do
                        [[ $word =~ ^[a-z0-9][a-z0-9-]*$ ]] && values+=("$word")
                    done
                    IFS=$' \t\n'
                    COMPREPLY=($(compgen -W "${values[*]}" -- "$cur")) ;;
                *) ;; # a number, a size, K/N: nothing to offer
            esac
            return
        fi
    fi

    if [[ $cur == -* ]]; then
        local all=()
        while read -r names syntax; do
            [[ -n $names ]] && all+=(${names//,/ })
        done <<<"$help"
        COMPREPLY=($(compgen -W "${all[*]}" -- "$cur"))
        return
    fi
    [[ $cmd == testcard ]] && return
    _filedir "$_duoscope_cli_inputs"
}

complete -F _duoscope_cli duoscope-cli
