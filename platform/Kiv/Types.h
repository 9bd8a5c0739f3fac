// The number types of the model, and the names that the core must know before their headers.
#pragma once

namespace Kiv {

using U8 = unsigned char;
using U16 = unsigned short;
using U32 = unsigned int;
using U64 = unsigned long long;
using S16 = short;
using S32 = int;
using S64 = long long;

/// A time or a duration.
using Seconds = double;

/// An attribute's number. Ids have gaps, and 0 is one of them.
using AttributeId = S32;

/// What an entity is called on one connection: 0 is null, 1 is creation, assigned ids are odd.
using EntityId = U64;

/// Selects the constructor that reads a value from the attribute log.
enum class StreamBogon {};

class ActivityConfig;
class Dir;
class Entity;
class GenericIf;
class KivAttr;
class KivType;
class PtrInterface;
struct Attribute;
struct TypeDescriptor;

namespace NboAttrLog {
class Demuxer;
class In;
class Out;
struct FixedRoad;
class FixedRoads;
}  // namespace NboAttrLog

}  // namespace Kiv
