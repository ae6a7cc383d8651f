#include "gui/widgets/wincolour.h"

#include <QGuiApplication>

namespace {

// System colour indices (public Windows API numbering) to palette roles.
QColor systemColour(uint32_t index, const QPalette& p) {
  switch (index) {
    case 0: return p.color(QPalette::Button);            // scroll bar
    case 1: return p.color(QPalette::Window);            // desktop background
    case 2: return p.color(QPalette::Highlight);         // active caption
    case 3: return p.color(QPalette::Mid);               // inactive caption
    case 4: return p.color(QPalette::Window);            // menu
    case 5: return p.color(QPalette::Base);              // window
    case 6: return p.color(QPalette::Shadow);            // window frame
    case 7: return p.color(QPalette::WindowText);        // menu text
    case 8: return p.color(QPalette::Text);              // window text
    case 9: return p.color(QPalette::HighlightedText);   // caption text
    case 10: return p.color(QPalette::Button);           // active border
    case 11: return p.color(QPalette::Button);           // inactive border
    case 12: return p.color(QPalette::Dark);             // application workspace
    case 13: return p.color(QPalette::Highlight);        // highlight
    case 14: return p.color(QPalette::HighlightedText);  // highlight text
    case 15: return p.color(QPalette::Button);           // button face
    case 16: return p.color(QPalette::Dark);             // button shadow
    case 17: return p.color(QPalette::Disabled, QPalette::Text);  // grey text
    case 18: return p.color(QPalette::ButtonText);       // button text
    case 19: return p.color(QPalette::Disabled, QPalette::WindowText);  // inactive caption text
    case 20: return p.color(QPalette::Light);            // button highlight
    case 21: return p.color(QPalette::Shadow);           // 3D dark shadow
    case 22: return p.color(QPalette::Midlight);         // 3D light
    case 23: return p.color(QPalette::ToolTipText);      // info text
    case 24: return p.color(QPalette::ToolTipBase);      // info background
    case 26: return p.color(QPalette::Link);             // hot light
    case 27: return p.color(QPalette::Highlight);        // gradient active caption
    case 28: return p.color(QPalette::Mid);              // gradient inactive caption
    case 29: return p.color(QPalette::Highlight);        // menu highlight
    case 30: return p.color(QPalette::Window);           // menu bar
    default: return p.color(QPalette::WindowText);
  }
}

}  // namespace

static QColor rgbColour(uint32_t value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

QColor winColour(uint32_t value, const QPalette& palette) {
  if (value & 0x80000000u) return systemColour(value & 0xFFu, palette);
  return rgbColour(value);
}

QColor winColour(uint32_t value) {
  if (value & 0x80000000u) return systemColour(value & 0xFFu, QGuiApplication::palette());
  return rgbColour(value);
}

uint32_t toWinColour(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
         (static_cast<uint32_t>(c.blue()) << 16);
}
