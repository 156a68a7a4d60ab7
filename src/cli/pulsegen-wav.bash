# bash completion for pulsegen-wav                         -*- shell-script -*-
# Options that were given already are not offered again (each may be given
# once); -o and --output are one option. --play and -o exclude each other,
# and --loop and --device are offered once --play is there. Values: sample
# rates for --rate, file names for -o/--output, the sound server's outputs
# for --device, nothing for the free numbers.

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
        --device)
            COMPREPLY=($(compgen -W "$(pactl list short sinks 2>/dev/null | cut -f2)" -- "$cur"))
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
        local offered="--pause --pulse --size --rate --field-text --help --version"
        if [[ $given == *" --play "* ]]; then
            offered+=" --loop --device"
        elif [[ $given != *" --output "* ]]; then
            offered+=" --output --play"
        fi
        for option in $offered; do
            [[ $given == *" $option "* ]] || options+=("$option")
        done
        COMPREPLY=($(compgen -W "${options[*]}" -- "$cur"))
    fi
} &&
    complete -F _pulsegen_wav pulsegen-wav
