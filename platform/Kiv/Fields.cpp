#include <Kiv/Datum.h>
#include <Kiv/Fields.h>
#include <Kiv/attrlog/In.h>
#include <Kiv/attrlog/Out.h>
#include <Kiv/reflection/KivType.h>

namespace Kiv {
namespace {

std::span<Attribute const* const> fieldsOf(TypeDescriptor const& type) {
  return type.type()->storedAttributes();
}

String8 printField(Attribute const& field, void const* value) {
  return field.isCollection() ? "None" : field.value->print(field.find(value));
}

void parseField(Attribute const& field, void* value, TextIterator& it, TextIterator end) {
  try {
    // A collection prints as "None" whatever it holds. Read as empty, it would lose its elements,
    // which a constructor may have put there, and nobody would know.
    if (field.isCollection()) throwRangeException("a collection cannot be read from text");
    field.value->parse(it, end, field.field(value));
  } catch (RangeException const& cause) {
    rethrowFromDeserializeAttr(cause, field.name);
  }
}

Attribute const& fieldNamed(TypeDescriptor const& type, std::string_view name) {
  for (Attribute const* const field : fieldsOf(type)) {
    if (field->name == name) return *field;
  }
  throwRangeException(concatenate(type.name(), " has no such attribute: ", name));
}

void parseNamedFields(TypeDescriptor const& type, void* value, TextIterator& it, TextIterator end) {
  std::string const quotedName = concatenate(" '", type.fullName, "'");
  for (char const* const token : {" Value", " (", quotedName.c_str(), " ,", " **", " {"}) {
    needString(it, end, token);
  }
  for (bool first = true;; first = false) {
    needString(it, end, " ");
    if (it == end) throwRangeException(concatenate("premature end of value type ", type.name()));
    if (*it == '}') break;
    if (!first) needString(it, end, ", ");
    String8 const name = sequenceToValue(it, end, static_cast<String8*>(nullptr));
    needString(it, end, " : ");
    parseField(fieldNamed(type, name), value, it, end);
  }
  needString(it, end, "} ");
  needString(it, end, ") ");
}

void writeCollection(Attribute const& field, void const* value, NboAttrLog::Out& out) {
  Datum const terminator(*field.key);
  if (field.find(value, terminator.data())) {
    throwRangeException(concatenate("key ", field.key->print(terminator.data()), " in ",
                                    field.owner->name(), "::", field.name, " not allowed"));
  }
  for (auto at = field.cursor(value); !at->atEnd(); at->advance()) {
    field.key->write(out, at->key());
    field.value->write(out, at->value());
  }
  field.key->write(out, terminator.data());
}

void readCollection(Attribute const& field, void* value, NboAttrLog::In& in) {
  Datum const terminator(*field.key);
  Datum key(*field.key);
  Datum element(*field.value);
  for (field.key->read(in, key.data()); !(key == terminator); field.key->read(in, key.data())) {
    if (field.key->check) field.key->check(key.data());
    in.nextChecked(*field.value, element.data());
    field.storage->store({}, field.field(value), key.data(), element.data());
  }
}

}  // namespace

String8 printFields(TypeDescriptor const& type, void const* value) {
  auto const fields = fieldsOf(type);
  if (fields.empty()) return {};
  if (type.isBare) return printField(*fields[0], value);
  std::string text = concatenate("Value('", type.fullName, "', ** {");
  for (Attribute const* const field : fields) {
    text += concatenate(field == fields[0] ? "'" : ", '", field->name,
                        "': ", printField(*field, value));
  }
  return text + "})";
}

void parseFields(TypeDescriptor const& type, void* value, TextIterator& it, TextIterator end) {
  if (type.isBare) {
    parseField(*fieldsOf(type)[0], value, it, end);
  } else {
    parseNamedFields(type, value, it, end);
  }
  if (type.data->check) type.data->check(value);
}

void writeFields(TypeDescriptor const& type, void const* value, NboAttrLog::Out& out) {
  NboAttrLog::Out::AllOrNothing whole(out);
  for (Attribute const* const field : fieldsOf(type)) {
    if (field->isCollection()) {
      writeCollection(*field, value, out);
    } else {
      field->value->write(out, field->field(const_cast<void*>(value)));
    }
  }
  whole.keep();
}

void readFields(TypeDescriptor const& type, void* value, NboAttrLog::In& in) {
  for (Attribute const* const field : fieldsOf(type)) {
    if (field->isCollection()) {
      readCollection(*field, value, in);
    } else {
      in.nextChecked(*field->value, field->field(value));
    }
  }
}

}  // namespace Kiv
