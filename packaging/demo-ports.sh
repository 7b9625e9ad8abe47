# Sourced by make demo's scripts (bash): whether a loopback port is taken,
# and the first free one after it, to suggest `make demo PORT=...`.

# True when a program listens on 127.0.0.1:PORT.
port_in_use() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# The first port after PORT that nothing listens on.
free_port_after() {
    local port=$(($1 + 1))
    while [ "$port" -lt 65535 ] && port_in_use "$port"; do
        port=$((port + 1))
    done
    echo "$port"
}
