/*
 * Converts between typed fields and the dataset's single record buffer, and runs the state machine
 * that decides when a field may write to it. Open has the subclass create its fields, sizes the
 * buffer to match and loads the first record; a field then reads the slot at its own position.
 * Field setters end in Store, which accepts a value only in edit or insert mode, and Post hands
 * the buffer to the subclass. First, Next and Last post pending changes before they move. Look-ups
 * by name use a hash table that AddField keeps in step with the field list.
 */
#include "platform/vcl/DB.h"

#include <cmath>

namespace {

// Nearest whole number, halves to even. A value outside the 64-bit range (an
// app file may hold any REAL) is a failure rather than an undefined conversion.
int64_t RoundHalfEven(double v) {
  // Follows the current rounding mode, by default to nearest even: 2.5 gives 2 and 3.5 gives 4.
  const double r = std::nearbyint(v);
  // The negated range also catches NaN, for which both comparisons are false. The upper bound is
  // exclusive because 2^63 is one more than an int64_t can hold.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    throw EConvertError("Invalid floating point operation");
  return static_cast<int64_t>(r);
}

// Value returns a reference, so the case without a value needs an object that outlives the call.
const TValue kNull{};

// Looks at the first character alone, so "Yes" and "t" pass while "1" and "0" are refused. On
// failure out is left untouched and the caller decides whether to raise.
bool TextToBool(const std::string& s, bool& out) {
  if (s.empty()) return false;
  char c = s[0];
  if (c == 'T' || c == 't' || c == 'Y' || c == 'y') {
    out = true;
    return true;
  }
  if (c == 'F' || c == 'f' || c == 'N' || c == 'n') {
    out = false;
    return true;
  }
  return false;
}

}  // namespace

std::string CutToChars(const std::string& text, int count) {
  // A count of zero or less means no limit.
  if (count <= 0) return text;
  size_t i = 0;
  int chars = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length of the sequence: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is
    // 14, so three. Any other byte counts as one character, so the loop moves on even in malformed
    // text.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // Tested at the start of a character, so the cut falls between two: "aéb" cut to 2 keeps three
    // bytes, "aé".
    if (chars == count) return text.substr(0, i);
    ++chars;
    i += len;
  }
  return text;
}

// ---- TField ----

TField::TField(std::string name, TFieldType type, int size) : name_(std::move(name)), type_(type), size_(size) {}

const TValue& TField::Value() const {
  // A field outside a dataset, or in a closed one whose buffer is empty, reads as null instead of
  // failing.
  if (!dataset_ || index_ < 0 || static_cast<size_t>(index_) >= dataset_->buffer_.size()) return kNull;
  return dataset_->buffer_[static_cast<size_t>(index_)];
}

bool TField::IsNull() const { return ::IsNull(Value()); }

void TField::Store(TValue value) {
  if (!dataset_) throw EDatabaseError("Field '" + name_ + "' has no dataset");
  // Refusing writes while browsing keeps the buffer equal to the stored record until Edit, Insert
  // or Append is called.
  if (dataset_->state_ != dsEdit && dataset_->state_ != dsInsert)
    throw EDatabaseError("Dataset not in edit or insert mode");
  dataset_->buffer_[static_cast<size_t>(index_)] = std::move(value);
}

// Picks the setter by the type the value holds, so the field's own conversion and range checks
// apply. A date arrives as a double and so goes through SetAsFloat.
void TField::SetValue(const TValue& value) {
  if (::IsNull(value)) return Clear();
  if (const auto* s = std::get_if<std::string>(&value)) return SetAsString(*s);
  if (const auto* i = std::get_if<int64_t>(&value)) return SetAsLargeInt(*i);
  if (const auto* d = std::get_if<double>(&value)) return SetAsFloat(*d);
  if (const auto* b = std::get_if<bool>(&value)) return SetAsBoolean(*b);
}

void TField::Clear() { Store(TValue{}); }

void TField::AccessError(const char* kind) const {
  throw EDatabaseError("Cannot access field '" + name_ + "' as type " + kind);
}

std::string TField::AsString() const {
  const TValue& v = Value();
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return "";
}
// Serves kinds that have no conversion of their own, such as blobs: null reads as zero, but a
// stored value raises.
int32_t TField::AsInteger() const {
  if (IsNull()) return 0;
  AccessError("Integer");
}
// Calls the virtual AsInteger, so a subclass that overrides only that one, such as TDateTimeField,
// gets this getter too.
int64_t TField::AsLargeInt() const { return AsInteger(); }
double TField::AsFloat() const {
  if (IsNull()) return 0.0;
  AccessError("Float");
}
bool TField::AsBoolean() const {
  if (IsNull()) return false;
  AccessError("Boolean");
}
TDateTime TField::AsDateTime() const {
  if (IsNull()) return 0.0;
  AccessError("DateTime");
}
void TField::SetAsString(const std::string& value) { Store(value); }
void TField::SetAsInteger(int32_t) { AccessError("Integer"); }
void TField::SetAsLargeInt(int64_t) { AccessError("LargeInt"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }

// ---- TStringField ----

std::string TStringField::AsString() const { return TField::AsString(); }
// An empty text is a value, not null, so it is passed on to StrToInt.
int32_t TStringField::AsInteger() const { return IsNull() ? 0 : StrToInt(AsString()); }
int64_t TStringField::AsLargeInt() const { return IsNull() ? 0 : StrToInt64(AsString()); }
double TStringField::AsFloat() const { return IsNull() ? 0.0 : StrToFloat(AsString()); }
bool TStringField::AsBoolean() const {
  if (IsNull()) return false;
  bool b = false;
  if (!TextToBool(AsString(), b)) throw EConvertError("'" + AsString() + "' is not a valid boolean value");
  return b;
}
TDateTime TStringField::AsDateTime() const { return IsNull() ? 0.0 : StrToDateTime(AsString()); }
void TStringField::SetAsString(const std::string& value) {
  TDataSet* ds = DataSet();
  // The text is fitted to the field before it is stored. Without a dataset there is nothing to fit
  // it to, and Store raises.
  Store(ds ? ds->AdjustText(*this, value) : value);
}
// This and the setters below go through SetAsString, so their text is also fitted to the field's
// width.
void TStringField::SetAsInteger(int32_t value) { SetAsString(IntToStr(value)); }
void TStringField::SetAsLargeInt(int64_t value) { SetAsString(IntToStr(value)); }
void TStringField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }
void TStringField::SetAsBoolean(bool value) { SetAsString(value ? "True" : "False"); }
void TStringField::SetAsDateTime(TDateTime value) { SetAsString(DateTimeToStr(value)); }

// ---- TIntegerField ----

std::string TIntegerField::AsString() const { return IsNull() ? "" : IntToStr(AsLargeInt()); }
int32_t TIntegerField::AsInteger() const { return static_cast<int32_t>(AsLargeInt()); }
// A dataset can fill the buffer directly, so the slot may hold another type than the setters here
// store. A double of 1.5 reads as 2, and null reads as 0.
int64_t TIntegerField::AsLargeInt() const {
  const TValue& v = Value();
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) return RoundHalfEven(*d);
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  return 0;
}
double TIntegerField::AsFloat() const { return static_cast<double>(AsLargeInt()); }
bool TIntegerField::AsBoolean() const { return AsLargeInt() != 0; }
void TIntegerField::StoreChecked(int64_t value) {
  // The limits are virtual, so this one check serves the narrower kinds as well: a word field
  // refuses -1 and 65536.
  if (value < MinValue() || value > MaxValue())
    throw EDatabaseError(IntToStr(value) + " is not a valid value for field '" + FieldName() +
                         "'. The allowed range is " + IntToStr(MinValue()) + " to " + IntToStr(MaxValue()));
  Store(value);
}
void TIntegerField::SetAsString(const std::string& value) {
  // Empty text means no value and never reaches the parser; the numeric, Boolean and date setters
  // below share this rule.
  if (value.empty()) return Clear();
  // Large integers need the 64-bit parser. For the other kinds the range check comes second:
  // "40000" parses, but a smallint field then refuses it.
  StoreChecked(DataType() == ftLargeint ? StrToInt64(value) : StrToInt(value));
}
void TIntegerField::SetAsInteger(int32_t value) { StoreChecked(value); }
void TIntegerField::SetAsLargeInt(int64_t value) { StoreChecked(value); }
// Rounding comes before the range check: for a smallint field 32767.4 is stored as 32767, while
// 32767.5 becomes 32768 and raises.
void TIntegerField::SetAsFloat(double value) { StoreChecked(RoundHalfEven(value)); }
void TIntegerField::SetAsBoolean(bool value) { StoreChecked(value ? 1 : 0); }

std::string TLargeintField::AsString() const { return IsNull() ? "" : IntToStr(AsLargeInt()); }
int32_t TLargeintField::AsInteger() const { return static_cast<int32_t>(AsLargeInt()); }

// ---- TFloatField ----

std::string TFloatField::AsString() const { return IsNull() ? "" : FloatToStr(AsFloat()); }
int32_t TFloatField::AsInteger() const { return static_cast<int32_t>(RoundHalfEven(AsFloat())); }
int64_t TFloatField::AsLargeInt() const { return RoundHalfEven(AsFloat()); }
// Accepts a whole number in the buffer too; beyond 2^53 its lowest digits may be lost in the
// double.
double TFloatField::AsFloat() const {
  const TValue& v = Value();
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  return 0.0;
}
bool TFloatField::AsBoolean() const { return AsFloat() != 0.0; }
TDateTime TFloatField::AsDateTime() const { return AsFloat(); }
void TFloatField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  Store(StrToFloat(value));
}
void TFloatField::SetAsInteger(int32_t value) { Store(static_cast<double>(value)); }
void TFloatField::SetAsLargeInt(int64_t value) { Store(static_cast<double>(value)); }
void TFloatField::SetAsFloat(double value) { Store(value); }
void TFloatField::SetAsDateTime(TDateTime value) { Store(value); }

// ---- TBooleanField ----

std::string TBooleanField::AsString() const { return IsNull() ? "" : (AsBoolean() ? "True" : "False"); }
int32_t TBooleanField::AsInteger() const { return AsBoolean() ? 1 : 0; }
int64_t TBooleanField::AsLargeInt() const { return AsBoolean() ? 1 : 0; }
// Numbers in the buffer count as true unless they are zero; null reads as false.
bool TBooleanField::AsBoolean() const {
  const TValue& v = Value();
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  if (const auto* i = std::get_if<int64_t>(&v)) return *i != 0;
  if (const auto* d = std::get_if<double>(&v)) return *d != 0.0;
  return false;
}
void TBooleanField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  bool b = false;
  if (!TextToBool(value, b)) throw EConvertError("'" + value + "' is not a valid boolean value");
  Store(b);
}
void TBooleanField::SetAsInteger(int32_t value) { Store(value != 0); }
void TBooleanField::SetAsLargeInt(int64_t value) { Store(value != 0); }
void TBooleanField::SetAsBoolean(bool value) { Store(value); }

// ---- TDateTimeField and kin ----

TDateTime TDateTimeField::AsDateTime() const {
  const TValue& v = Value();
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  return 0.0;
}
double TDateTimeField::AsFloat() const { return AsDateTime(); }
// Cuts toward zero instead of rounding, so that an afternoon stays on its own day: 45000.75 gives
// 45000, where a float field would give 45001.
int32_t TDateTimeField::AsInteger() const { return static_cast<int32_t>(std::trunc(AsDateTime())); }
std::string TDateTimeField::AsString() const { return IsNull() ? "" : DateTimeToStr(AsDateTime()); }
void TDateTimeField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  SetAsDateTime(StrToDateTime(value));
}
// Goes through the virtual setter, so date and time fields trim a value that is set as a float as
// well.
void TDateTimeField::SetAsFloat(double value) { SetAsDateTime(value); }
void TDateTimeField::SetAsDateTime(TDateTime value) { Store(value); }

std::string TDateField::AsString() const { return IsNull() ? "" : DateToStr(AsDateTime()); }
void TDateField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  SetAsDateTime(StrToDate(value));
}
void TDateField::SetAsDateTime(TDateTime value) { Store(std::trunc(value)); }

std::string TTimeField::AsString() const { return IsNull() ? "" : TimeToStr(AsDateTime()); }
void TTimeField::SetAsString(const std::string& value) {
  if (value.empty()) return Clear();
  SetAsDateTime(StrToTime(value));
}
// Keeps only the fraction, with its sign: 45000.75 becomes 0.75 and -1.25 becomes -0.25.
void TTimeField::SetAsDateTime(TDateTime value) { Store(value - std::trunc(value)); }

std::unique_ptr<TField> MakeField(const std::string& name, TFieldType type, int size) {
  // Only the string kinds use the size; the others ignore it.
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
      return std::make_unique<TStringField>(name, size, type);
    case ftMemo:
      return std::make_unique<TMemoField>(name);
    case ftSmallint:
      return std::make_unique<TSmallintField>(name);
    case ftInteger:
      return std::make_unique<TIntegerField>(name);
    case ftWord:
      return std::make_unique<TWordField>(name);
    case ftLargeint:
      return std::make_unique<TLargeintField>(name);
    case ftAutoInc:
      return std::make_unique<TAutoIncField>(name);
    case ftBoolean:
      return std::make_unique<TBooleanField>(name);
    case ftFloat:
      return std::make_unique<TFloatField>(name);
    case ftCurrency:
      return std::make_unique<TCurrencyField>(name);
    case ftDate:
      return std::make_unique<TDateField>(name);
    case ftTime:
      return std::make_unique<TTimeField>(name);
    case ftDateTime:
      return std::make_unique<TDateTimeField>(name);
    case ftBlob:
    case ftUnknown:
      break;
  }
  // Unknown kinds end up here as well, and the field then reports ftBlob as its kind.
  return std::make_unique<TBlobField>(name);
}

// ---- TDataSet ----

TDataSet::~TDataSet() = default;

void TDataSet::CheckActive() const {
  if (state_ == dsInactive) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckBrowse() {
  CheckActive();
  // If Post raises, the exception leaves the caller's move undone and the edit stays open.
  if (state_ == dsEdit || state_ == dsInsert) Post();
}

void TDataSet::Open() {
  if (Active()) return;
  // Destroys the fields of an earlier opening, so TField pointers kept from then are dead after
  // this.
  ClearFields();
  InternalOpen();
  // Set only once InternalOpen has succeeded; if that raises, the dataset still counts as closed.
  state_ = dsBrowse;
  // Sized before the first load, so that InternalFirst can write each value at its field's index.
  buffer_.assign(fields_.size(), TValue{});
  try {
    bool any = InternalFirst();
    eof_ = !any;
    bof_ = true;
    if (!any) buffer_.assign(fields_.size(), TValue{});
  } catch (...) {
    // A failure on the first record must not leave the storage open behind an inactive dataset.
    InternalClose();
    state_ = dsInactive;
    throw;
  }
}

void TDataSet::Close() {
  if (!Active()) return;
  // Pending edits are dropped, not posted. State and buffer are reset before the hook runs, so the
  // dataset counts as closed even if InternalClose raises.
  state_ = dsInactive;
  eof_ = bof_ = true;
  buffer_.clear();
  InternalClose();
}

void TDataSet::First() {
  CheckBrowse();
  bool any = InternalFirst();
  eof_ = !any;
  bof_ = true;
  // With no record to show, the fields must read as null and not keep values of an earlier one.
  if (!any) buffer_.assign(fields_.size(), TValue{});
}

void TDataSet::Next() {
  CheckBrowse();
  if (eof_) return;
  bof_ = false;
  // Past the last record only the flag changes; the buffer stays as InternalNext left it.
  if (!InternalNext()) eof_ = true;
}

void TDataSet::Last() {
  CheckBrowse();
  bool any = InternalLast();
  // On the last record eof_ is still false; it takes a Next from there to set it.
  eof_ = !any;
  bof_ = !any;
  if (!any) buffer_.assign(fields_.size(), TValue{});
}

bool TDataSet::InternalLast() { throw EDatabaseError("Operation not supported"); }

bool TDataSet::IsEmpty() {
  CheckActive();
  // Both flags together mean no records: First sets both when it finds none, while a Next that
  // runs off the end has already cleared bof_.
  return eof_ && bof_;
}

int TDataSet::RecordCount() { throw EDatabaseError("Operation not supported"); }

void TDataSet::InternalInitRecord(std::vector<TValue>& values) { values.assign(fields_.size(), TValue{}); }
void TDataSet::InternalPost(bool, bool) { throw EDatabaseError("Dataset is read-only"); }
bool TDataSet::InternalDelete() { throw EDatabaseError("Dataset is read-only"); }
void TDataSet::InternalRefresh() {}

void TDataSet::Append() {
  CheckBrowse();
  if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
  // Filled before the state changes, so a failure here leaves the dataset browsing. The flags keep
  // their values until Post, which lets Cancel tell whether the dataset was empty.
  InternalInitRecord(buffer_);
  state_ = dsInsert;
  appending_ = true;
}

void TDataSet::Insert() {
  CheckBrowse();
  if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
  InternalInitRecord(buffer_);
  state_ = dsInsert;
  // The one difference from Append; Post passes it to InternalPost, which places the record.
  appending_ = false;
}

void TDataSet::Edit() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
  // Editing a dataset without records starts a new one, as the platform does.
  if (eof_ && bof_) return Append();
  state_ = dsEdit;
}

void TDataSet::Post() {
  CheckActive();
  if (state_ != dsEdit && state_ != dsInsert) return;
  // Checked before anything is stored. On failure the state is unchanged, so the missing value can
  // be filled in and Post called again.
  for (const auto& f : fields_)
    if (f->Required && f->IsNull()) throw EDatabaseError("Field '" + f->FieldName() + "' must have a value");
  bool is_new = state_ == dsInsert;
  InternalPost(is_new, appending_);
  // Reached only if InternalPost succeeded; otherwise the changes stay pending in the buffer.
  state_ = dsBrowse;
  // The posted record is now current, so a dataset that was empty before no longer counts as such.
  eof_ = bof_ = false;
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  bool was_new = state_ == dsInsert;
  state_ = dsBrowse;
  // A new record given up in an empty dataset leaves no stored record to reload, so the buffer is
  // blanked.
  if (was_new && eof_ && bof_) {
    buffer_.assign(fields_.size(), TValue{});
    return;
  }
  // Overwrites the abandoned values with the current record, through the subclass.
  InternalRefresh();
}

void TDataSet::Delete() {
  CheckActive();
  // A new record has not been stored yet, so dropping the buffer is all there is to delete.
  if (state_ == dsInsert) return Cancel();
  state_ = dsBrowse;
  if (eof_ && bof_) throw EDatabaseError("Cannot perform this operation on an empty dataset");
  if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset");
  if (!InternalDelete()) {
    // No record follows the deleted one, so its values are cleared from the buffer.
    eof_ = true;
    buffer_.assign(fields_.size(), TValue{});
  }
}

TField* TDataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) throw EDatabaseError("List index out of bounds (" + IntToStr(index) + ")");
  return fields_[static_cast<size_t>(index)].get();
}

namespace {

// Folds ASCII letters alone, whatever the locale; bytes of other characters must match exactly.
inline unsigned char FoldCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : static_cast<unsigned char>(c);
}

// The length and the first, second and last characters: field names are short
// and differ there; the few that share them go on to the next slots.
size_t NameHash(std::string_view name) {
  const size_t n = name.size();
  if (n == 0) return 0;
  uint64_t h = n;
  // Hashes folded characters because names that SameName treats as equal must start at the same
  // slot: "Id" and "ID" do. A one-letter name uses its letter three times.
  h = h * 131 + FoldCase(name[0]);
  h = h * 131 + FoldCase(name[n > 1 ? 1 : 0]);
  h = h * 131 + FoldCase(name[n - 1]);
  h *= 0x9E3779B97F4A7C15ull;
  // Callers mask off the low bits, so the better mixed top 24 bits of the product are moved down
  // to them.
  return static_cast<size_t>(h >> 40);
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

}  // namespace

void TDataSet::IndexField(int index) {
  const size_t mask = by_name_.size() - 1;
  std::string_view name = fields_[static_cast<size_t>(index)]->FieldName();
  // Steps to the next slot on a clash and wraps round at the end. The loop ends because at least
  // half of the table is free.
  for (size_t slot = NameHash(name) & mask;; slot = (slot + 1) & mask) {
    int& entry = by_name_[slot];
    if (entry < 0) {
      entry = index;
      return;
    }
    // The first field of a name keeps it.
    if (SameName(fields_[static_cast<size_t>(entry)]->FieldName(), name)) return;
  }
}

TField* TDataSet::FindField(std::string_view name) const {
  // Before the first field is added the table is empty, and its size less one would not be a
  // usable mask.
  if (by_name_.empty()) return nullptr;
  const size_t mask = by_name_.size() - 1;
  for (size_t slot = NameHash(name) & mask;; slot = (slot + 1) & mask) {
    const int entry = by_name_[slot];
    // A free slot ends the search, since IndexField would have put the name there. This holds
    // because entries are never removed singly, only with the whole table.
    if (entry < 0) return nullptr;
    TField* f = fields_[static_cast<size_t>(entry)].get();
    if (SameName(f->FieldName(), name)) return f;
  }
}

TField* TDataSet::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f)
    throw EDatabaseError((Name.empty() ? std::string() : Name + ": ") + "Field '" + std::string(name) + "' not found");
  return f;
}

std::string TDataSet::AdjustText(const TField& field, const std::string& text) const {
  return field.Size() > 0 ? CutToChars(text, field.Size()) : text;
}

TField* TDataSet::AddField(std::unique_ptr<TField> field) {
  field->dataset_ = this;
  // The position doubles as the field's slot in the record buffer, so fields must not be reordered
  // afterwards.
  field->index_ = static_cast<int>(fields_.size());
  fields_.push_back(std::move(field));
  if (by_name_.size() < 2 * fields_.size()) {
    // Grow the table and enter every field again, in order.
    size_t size = 16;
    while (size < 2 * fields_.size()) size *= 2;
    // A slot depends on the table size, so the old entries cannot be copied over. The ninth field
    // needs 18 slots, which takes the table from 16 to 32.
    by_name_.assign(size, -1);
    for (size_t i = 0; i < fields_.size(); ++i) IndexField(static_cast<int>(i));
  } else {
    IndexField(static_cast<int>(fields_.size() - 1));
  }
  return fields_.back().get();
}

TField* TDataSet::AddField(const std::string& name, TFieldType type, int size) {
  return AddField(MakeField(name, type, size));
}

void TDataSet::ClearFields() {
  // The table holds positions in fields_, so the two must be emptied together.
  by_name_.clear();
  fields_.clear();
}
