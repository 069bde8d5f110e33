# SPDX-License-Identifier: MIT
# Bash completion for quoren: its options, the values of those that take a word, and
# recordings' file names.

_quoren()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # Bash splits --option=value at the '=' into three words.
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    local IFS=$'\n'
    case $prev in
    --record)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur")
            $(compgen -f -X '!*.png' -- "$cur") $(compgen -f -X '!*.gif' -- "$cur")
            $(compgen -f -X '!*.mp4' -- "$cur") $(compgen -f -X '!*.webm' -- "$cur"))
        return
        ;;
    --screen)
        COMPREPLY=($(compgen -W $'terminal\nwindow' -- "$cur"))
        return
        ;;
    --colors)
        COMPREPLY=($(compgen -W $'sixel\nkitty\ncells\npalette\ntruecolor\n256' -- "$cur"))
        return
        ;;
    --renderer)
        COMPREPLY=($(compgen -W $'auto\nsoftware\nopengl\nopengles2' -- "$cur"))
        return
        ;;
    --rate)
        COMPREPLY=($(compgen -W $'vga\ndisplay\n50\n60\n75' -- "$cur"))
        return
        ;;
    --cell-size)
        COMPREPLY=($(compgen -W $'8x16\n8x17\n9x18\n10x20' -- "$cur"))
        return
        ;;
    --scale | --passes | --frames | --window-id)
        return
        ;;
    esac

    local options=$'--record\n--scale\n--passes\n--frames\n--screen\n--colors\n--cell-size\n--fullscreen\n--integer\n--renderer\n--rate\n--root\n--window-id\n--stats\n--help\n--version'
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
}
complete -F _quoren quoren
