#pragma once

// Everything a caller of the packet decoders needs.

#include "app/decode/address_text.h"
#include "app/decode/decode_context.h"
#include "app/decode/detail_lines.h"
#include "app/decode/format_failure.h"
#include "app/decode/format_packet_details.h"
#include "app/decode/format_packet_row.h"
#include "app/decode/hex_dump.h"
#include "app/decode/packet_row.h"
#include "app/decode/packet_statistics.h"
#include "app/decode/port_text.h"
#include "app/decode/protocol_names.h"
#include "app/decode/time_text.h"
