#pragma once
#include <QColor>
#include <QPalette>
#include <cstdint>

// Colours are kept as Windows colour values 0x00BBGGRR (red in the low
// byte), as the settings store them. A value with the top bit set names a
// system colour (its low byte is the system colour index); those map to the
// roles of the application palette.
QColor winColour(uint32_t value);
QColor winColour(uint32_t value, const QPalette& palette);
// The 0x00BBGGRR value of an RGB colour.
uint32_t toWinColour(const QColor& c);
