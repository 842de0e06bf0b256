# bash completion for coffervale-cli, Coffervale's command-line companion.
#
# The commands, their options and the values an option takes come from the program's own --help (the
# program being completed, as typed), so the completion follows the program it completes:
#   - the commands are the names listed under "Commands:" in "coffervale-cli --help";
#   - a command's options are the lines "  --name", "  -x, --name" of "coffervale-cli COMMAND --help";
#   - an option's values: the choices of a placeholder such as <1|2|3>, or of a description such as
#     "text, csv or json (text)."; <DIR> completes directories, <FILE> file names, other placeholders
#     (<NAME>) nothing; a command's arguments complete file names when they are PATHs.

# The program to ask: the command word as typed, where it names a program, or coffervale-cli.
_coffervale_cli_program() {
    local word=${COMP_WORDS[0]}
    [[ $word == "~/"* ]] && word=$HOME/${word#"~/"}
    if [[ $word == */* ]]; then
        [[ -x $word ]] && printf '%s\n' "$word" && return
    elif type -P "$word" >/dev/null; then
        printf '%s\n' "$word"
        return
    fi
    printf '%s\n' coffervale-cli
}

# The names listed under "Commands:" in the program's general help.
_coffervale_cli_commands() {
    "$1" --help 2>/dev/null | awk '/^Commands:$/ { on = 1; next } on && /^$/ { exit } on && /^  [a-z]/ { print $1 }'
}

# The option lines of a command's help, one "NAME PLACEHOLDER DESCRIPTION" a line: NAME with its dashes,
# PLACEHOLDER as in "<DIR>" or "-" for an option that takes no value.
_coffervale_cli_options() {
    "$1" "$2" --help 2>/dev/null | awk '
        /^Options:$/ { on = 1; next }
        on && /^[A-Z][a-z]*:$/ { exit }
        on && /^  -/ {
            line = $0
            sub(/^ +/, "", line)
            value = "-"
            text = ""
            n = split(line, parts, /  +/)
            left = parts[1]
            for (i = 2; i <= n; i++) text = text (i > 2 ? " " : "") parts[i]
            if (match(left, /<[^>]*>/)) value = substr(left, RSTART, RLENGTH)
            count = split(left, names, /[ ,]+/)
            for (i = 1; i <= count; i++)
                if (names[i] ~ /^-/) print names[i], value, text
        }'
}

# The values an option line allows, one a line: the choices of "<a|b|c>", or of a description that is
# a list of choices with its default, as "text, csv or json (text)."
_coffervale_cli_choices() {
    local placeholder=$1 text=$2
    if [[ $placeholder == *"|"* ]]; then
        placeholder=${placeholder#<}
        placeholder=${placeholder%>}
        tr '|' '\n' <<<"$placeholder"
    elif [[ $text =~ ^([a-z0-9]+(, [a-z0-9]+)*)\ or\ ([a-z0-9]+)\ \([a-z0-9]+\)\.$ ]]; then
        printf '%s\n' ${BASH_REMATCH[1]//,/} "${BASH_REMATCH[3]}"
    fi
}

_coffervale_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--format=cs" arrives as "--format" "=" "cs" (or "--format" "=" while nothing follows yet).
    local option=""
    if [[ $cur == "=" && $prev == --* ]]; then
        option=$prev
        cur=""
    elif [[ $prev == "=" ]] && ((COMP_CWORD > 1)) && [[ ${COMP_WORDS[COMP_CWORD - 2]} == --* ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    local program
    program=$(_coffervale_cli_program)
    local command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} != -* ]]; then
            command=${COMP_WORDS[i]}
            break
        fi
    done
    COMPREPLY=()

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "--help" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$(_coffervale_cli_commands "$program")" -- "$cur")
        fi
        return 0
    fi

    local lines name placeholder text
    lines=$(_coffervale_cli_options "$program" "$command")
    [[ -z $option && $prev == -* ]] && option=$prev
    if [[ -n $option ]]; then
        while read -r name placeholder text; do
            [[ $name == "$option" && $placeholder != - ]] || continue
            case $placeholder in
            "<DIR>") mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
            "<FILE>") mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
            *) mapfile -t COMPREPLY < <(compgen -W "$(_coffervale_cli_choices "$placeholder" "$text")" -- "$cur") ;;
            esac
            [[ $placeholder == "<DIR>" || $placeholder == "<FILE>" ]] && compopt -o filenames 2>/dev/null
            return 0
        done <<<"$lines"
    fi

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(cut -d ' ' -f 1 <<<"$lines")" -- "$cur")
    elif "$program" "$command" --help 2>/dev/null | grep -q '^  PATH '; then
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        compopt -o filenames 2>/dev/null
    fi
    return 0
}

complete -F _coffervale_cli coffervale-cli
