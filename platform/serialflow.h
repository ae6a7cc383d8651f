#pragma once
// Software flow control (XON/XOFF in both directions) on an open port.
// Ports are opened without it; a unit that wants it has it switched on
// after each open.
class SerialPort;

// 0, or a negative serial status: serialNotOpen when the port is closed,
// serialUnsupported for a port that is no terminal device (a test's fake).
int setSoftwareFlow(SerialPort& port, bool on);
// Whether the open terminal device has XON/XOFF on in both directions.
bool hasSoftwareFlow(SerialPort& port);
