# fish completion for tavrik(1): the commands, each command's options and the
# files, formats and profiles their values name. The lists follow tavrik's
# option table; cli/tests/cli_completion_test.cpp fails when they part.

set -l commands credit discount-credit expiry senders time send send-each resume sends delivery client-delivery inbox inbox-reset help

# The profiles of the configuration file: its [NAME] lines.
function __tavrik_profiles
    set -l config (set -q XDG_CONFIG_HOME; and echo $XDG_CONFIG_HOME; or echo $HOME/.config)/tavrik/config
    test -r $config; and sed -n 's/^[[:space:]]*\[\(.*\)\][[:space:]]*$/\1/p' $config
end

# The journals of bulk sends in the default folder.
function __tavrik_journals
    set -l state (set -q XDG_STATE_HOME; and echo $XDG_STATE_HOME; or echo $HOME/.local/state)
    for journal in $state/tavrik/sends/*.journal
        echo $journal
    end
end

# Operands are no files unless an option or command says so.
complete -c tavrik -f

# The commands, until one is given.
set -l before "not __fish_seen_subcommand_from $commands"
complete -c tavrik -n $before -a credit -d "the account's credit"
complete -c tavrik -n $before -a discount-credit -d "the account's discount credit"
complete -c tavrik -n $before -a expiry -d "when the account's panel expires"
complete -c tavrik -n $before -a senders -d "the sender numbers the account may use"
complete -c tavrik -n $before -a time -d "the service's current time"
complete -c tavrik -n $before -a send -d "send one text to many numbers"
complete -c tavrik -n $before -a send-each -d "send each number its own text"
complete -c tavrik -n $before -a resume -d "go on with a stopped send from its journal"
complete -c tavrik -n $before -a sends -d "list the journals of bulk sends"
complete -c tavrik -n $before -a delivery -d "the delivery state of messages by their identifiers"
complete -c tavrik -n $before -a client-delivery -d "the delivery state of a message by your own identifier"
complete -c tavrik -n $before -a inbox -d "the received messages not read yet"
complete -c tavrik -n $before -a inbox-reset -d "mark received messages unread again"
complete -c tavrik -n $before -a help -d "the help of a command"
complete -c tavrik -n $before -l version -d "show the version"

# The options every command takes.
complete -c tavrik -l wsdl -r -F -d "the provider's service description (URL or file)"
complete -c tavrik -l address -x -d "post to this endpoint address"
complete -c tavrik -l namespace -x -d "the service namespace"
complete -c tavrik -l profile -x -a "(__tavrik_profiles)" -d "the profile of the configuration file"
complete -c tavrik -l config -r -F -d "the configuration file"
complete -c tavrik -l user -x -d "the account's user name"
complete -c tavrik -l password-stdin -d "read the password from standard input"
complete -c tavrik -l json -d "print one JSON document per call"
complete -c tavrik -l ids-as-strings -d "with --json, write 64-bit identifiers as strings"
complete -c tavrik -l connect-timeout -x -d "give up a connection attempt after this long (seconds)"
complete -c tavrik -l timeout -x -d "give up an exchange that has not ended after this long (seconds)"
complete -c tavrik -l no-cache -d "fetch the description whole, without the kept copy"
complete -c tavrik -l retries -x -d "try a failed read-only call again up to N times"
complete -c tavrik -l trace -d "write each HTTP exchange to standard error"
complete -c tavrik -l trace-bodies -d "--trace, with the description's exchanges whole"
complete -c tavrik -l quiet -d "no summary, progress or notes on standard error"
complete -c tavrik -s h -l help -d "show the help"

# send and send-each.
set -l sending "__fish_seen_subcommand_from send send-each"
complete -c tavrik -n $sending -l from -x -d "the sender number"
complete -c tavrik -n $sending -l flash -d "send as flash messages"
complete -c tavrik -n $sending -l at -x -d "send at this time (ISO 8601)"
complete -c tavrik -n $sending -l batch -x -d "recipients per request"
complete -c tavrik -n $sending -l skip -x -d "leave out the first N recipients"
complete -c tavrik -n $sending -l journal -r -F -d "keep the send's journal in this file"
complete -c tavrik -n $sending -l no-journal -d "keep no journal"
complete -c tavrik -n $sending -l dry-run -d "check the input and print the batches; send nothing"
complete -c tavrik -n $sending -l allow-duplicates -d "send a number given twice as often as given"
complete -c tavrik -n $sending -l max-input -x -d "read input files up to this size (bytes)"

set -l send "__fish_seen_subcommand_from send"
complete -c tavrik -n $send -l to -x -d "comma-separated recipient numbers"
complete -c tavrik -n $send -l to-file -r -F -d "recipient numbers, one a line; - for standard input"
complete -c tavrik -n $send -l text -x -d "the message text"
complete -c tavrik -n $send -l text-file -r -F -d "the message text from a file; - for standard input"
complete -c tavrik -n $send -l client-ids -x -d "your own identifiers, one per recipient"
complete -c tavrik -n $send -l client-ids-from -x -d "your own identifiers from N on"

set -l each "__fish_seen_subcommand_from send-each"
complete -c tavrik -n $each -l file -r -F -d "the records; - for standard input"
complete -c tavrik -n $each -l format -x -a "csv tsv" -d "the file's format"
complete -c tavrik -n $each -l header -d "the first record is a header"

set -l resume "__fish_seen_subcommand_from resume"
complete -c tavrik -n $resume -l reconcile-after -x -d "ask after a request in flight no sooner than this (seconds)"
complete -c tavrik -n $resume -F -a "(__tavrik_journals)" -d journal

set -l inbox "__fish_seen_subcommand_from inbox inbox-reset"
complete -c tavrik -n $inbox -l since -x -d "only messages received at or after this time"
complete -c tavrik -n $inbox -l until -x -d "only messages received at or before this time"

complete -c tavrik -n "__fish_seen_subcommand_from help" -a "$commands"
