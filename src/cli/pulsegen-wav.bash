# bash completion for pulsegen-wav                         -*- shell-script -*-
# Options that were given already are not offered again (each may be given
# once); -o and --output are one option. Values: sample rates for --rate,
# file names for -o/--output, nothing for the free numbers.

_pulsegen_wav()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --rate)
            COMPREPLY=($(compgen -W '8000 11025 16000 22050 44100 48000 96000 192000' \
                -- "$cur"))
            return
            ;;
        -o | --output)
            _filedir
            return
            ;;
        --pause | --pulse | --size | -h | --help | --version)
            return
            ;;
    esac
    $split && return

    local word given=" "
    for word in "${words[@]:1:cword-1}"; do
        [[ $word == -- ]] && return
        case $word in
            -o | -o?* | --output*) given+="--output " ;;
            --help | -h | --version) return ;;
            --*) given+="${word%%=*} " ;;
        esac
    done

    if [[ $cur == -* ]]; then
        local option options=()
        for option in --pause --pulse --size --rate --output --field-text --help --version; do
            [[ $given == *" $option "* ]] || options+=("$option")
        done
        COMPREPLY=($(compgen -W "${options[*]}" -- "$cur"))
    fi
} &&
    complete -F _pulsegen_wav pulsegen-wav
