/*
 * Splits the quality byte into its ranges, its substatus and its two limit bits, and joins their
 * texts. For example, 21 is below 64, masks to 20 and leaves 1: "Bad last known limit low".
 */
#include "monitor/model/OpcQualityText.h"

std::string OpcQualityText(std::uint8_t q)
{
    std::string text;
    if (q < 64) {
        text = "Bad ";
        if (q < 32) {
            // The mask drops the two limit bits, so a substatus matches whatever its limit. An
            // unlisted one adds no text.
            switch (q & 0xFC) {
            case 4:
                text += "Config error ";
                break;
            case 8:
                text += "not connected ";
                break;
            case 12:
                text += "device failure ";
                break;
            case 16:
                text += "sensor failure ";
                break;
            case 20:
                text += "last known ";
                break;
            case 24:
                text += "comm failure ";
                break;
            case 28:
                text += "out of service ";
                break;
            default:
                break;
            }
        }
    } else if (q < 128) {
        text = "Uncertain ";
        switch (q & 0xFC) {
        case 68:
            text += "last usable ";
            break;
        case 80:
            text += "sensor cal ";
            break;
        case 84:
            text += "egu exceeded ";
            break;
        case 88:
            text += "sub normal ";
            break;
        default:
            break;
        }
    } else if (q >= 192) {
        text = "Good ";
        if ((q & 0xFC) == 216)
            text += "local override ";
    }
    static const char* const limits[] = {"limit ok", "limit low", "limit high", "limit const"};
    // The mask keeps the index within 0 to 3, the array's four entries.
    return text + limits[q & 3];
}
