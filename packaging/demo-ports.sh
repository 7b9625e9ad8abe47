# Sourced by make demo's scripts (bash): whether a TCP port is listened on,
# and the first port after it that no socket holds, to suggest
# `make demo PORT=...`. Both read the kernel's socket tables, where a local
# address ends in ":PORT" in four hexadecimal digits, and the state 0A is
# LISTEN.
socket_tables=(/proc/net/tcp /proc/net/tcp6)

# True when a program listens on PORT.
port_in_use() {
    grep -hqE "^ *[0-9]+: [0-9A-F]+:$(printf '%04X' "$1") [0-9A-F]+:[0-9A-F]+ 0A " "${socket_tables[@]}" 2>/dev/null
}

# True when any socket holds PORT as its local port, listening or not.
port_held() {
    grep -hqE "^ *[0-9]+: [0-9A-F]+:$(printf '%04X' "$1") " "${socket_tables[@]}" 2>/dev/null
}

# The first port after PORT that no socket holds.
free_port_after() {
    local port=$(($1 + 1))
    while [ "$port" -lt 65535 ] && port_held "$port"; do
        port=$((port + 1))
    done
    echo "$port"
}
