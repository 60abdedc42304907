// The dataset and field interface shared by every kind of dataset the program
// moves records through: desktop tables and queries, in-memory buffers and the
// forward-only reader of the app's file. A dataset owns its fields and one record
// buffer (the current record); fields read and write that buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/vcl/SysUtils.h"

enum TFieldType {
  ftUnknown,
  ftString,
  ftFixedChar,
  ftWideString,
  ftMemo,
  ftSmallint,
  ftInteger,
  ftWord,
  ftLargeint,
  ftAutoInc,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftDate,
  ftTime,
  ftDateTime,
  ftBlob,
};

// A stored value: none, a whole number, a floating-point number (dates and times
// included), a text (or the bytes of a blob), or a Boolean.
using TValue = std::variant<std::monostate, int64_t, double, std::string, bool>;

inline bool IsNull(const TValue& v) { return std::holds_alternative<std::monostate>(v); }

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// Raised for misuse of a dataset (field not found, not in edit mode, ...).
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

class TDataSet;

// A field of a dataset. The base class holds the name, kind, width and position;
// the subclasses below give each kind its conversions. A field without a value
// reads as the empty text, 0, 0.0 or false.
class TField {
 public:
  TField(std::string name, TFieldType type, int size = 0);
  virtual ~TField() = default;

  const std::string& FieldName() const { return name_; }
  TFieldType DataType() const { return type_; }
  int Size() const { return size_; }
  int Index() const { return index_; }
  TDataSet* DataSet() const { return dataset_; }
  bool Required = false;
  // A constraint the field carries into a table made from its dataset (an SQL
  // expression, written as CHECK(...)); empty for none.
  std::string ImportedConstraint;

  bool IsNull() const;
  const TValue& Value() const;
  void SetValue(const TValue& value);
  void Clear();

  virtual std::string AsString() const;
  virtual int32_t AsInteger() const;
  virtual int64_t AsLargeInt() const;
  virtual double AsFloat() const;
  virtual bool AsBoolean() const;
  virtual TDateTime AsDateTime() const;

  virtual void SetAsString(const std::string& value);
  virtual void SetAsInteger(int32_t value);
  virtual void SetAsLargeInt(int64_t value);
  virtual void SetAsFloat(double value);
  virtual void SetAsBoolean(bool value);
  virtual void SetAsDateTime(TDateTime value);

 protected:
  // The value as stored, after the dataset has checked it may be written.
  void Store(TValue value);
  [[noreturn]] void AccessError(const char* kind) const;

 private:
  friend class TDataSet;
  std::string name_;
  TFieldType type_;
  int size_;
  int index_ = -1;
  TDataSet* dataset_ = nullptr;
};

class TStringField : public TField {
 public:
  explicit TStringField(std::string name, int size, TFieldType type = ftString) : TField(std::move(name), type, size) {}
  std::string AsString() const override;
  int32_t AsInteger() const override;
  int64_t AsLargeInt() const override;
  double AsFloat() const override;
  bool AsBoolean() const override;
  TDateTime AsDateTime() const override;
  void SetAsString(const std::string& value) override;
  void SetAsInteger(int32_t value) override;
  void SetAsLargeInt(int64_t value) override;
  void SetAsFloat(double value) override;
  void SetAsBoolean(bool value) override;
  void SetAsDateTime(TDateTime value) override;
};

class TNumericField : public TField {
 public:
  using TField::TField;
};

// 32-bit integer; the 16-bit, word and auto-increment kinds derive from it.
class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(std::string name, TFieldType type = ftInteger) : TNumericField(std::move(name), type) {}
  std::string AsString() const override;
  int32_t AsInteger() const override;
  int64_t AsLargeInt() const override;
  double AsFloat() const override;
  bool AsBoolean() const override;
  void SetAsString(const std::string& value) override;
  void SetAsInteger(int32_t value) override;
  void SetAsLargeInt(int64_t value) override;
  void SetAsFloat(double value) override;
  void SetAsBoolean(bool value) override;

 protected:
  virtual int64_t MinValue() const { return INT32_MIN; }
  virtual int64_t MaxValue() const { return INT32_MAX; }
  void StoreChecked(int64_t value);
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(std::string name) : TIntegerField(std::move(name), ftSmallint) {}

 protected:
  int64_t MinValue() const override { return INT16_MIN; }
  int64_t MaxValue() const override { return INT16_MAX; }
};

class TWordField : public TIntegerField {
 public:
  explicit TWordField(std::string name) : TIntegerField(std::move(name), ftWord) {}

 protected:
  int64_t MinValue() const override { return 0; }
  int64_t MaxValue() const override { return UINT16_MAX; }
};

class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(std::string name) : TIntegerField(std::move(name), ftAutoInc) {}
};

class TLargeintField : public TIntegerField {
 public:
  explicit TLargeintField(std::string name) : TIntegerField(std::move(name), ftLargeint) {}
  std::string AsString() const override;
  int32_t AsInteger() const override;

 protected:
  int64_t MinValue() const override { return INT64_MIN; }
  int64_t MaxValue() const override { return INT64_MAX; }
};

class TFloatField : public TNumericField {
 public:
  explicit TFloatField(std::string name, TFieldType type = ftFloat) : TNumericField(std::move(name), type) {}
  std::string AsString() const override;
  int32_t AsInteger() const override;
  int64_t AsLargeInt() const override;
  double AsFloat() const override;
  bool AsBoolean() const override;
  TDateTime AsDateTime() const override;
  void SetAsString(const std::string& value) override;
  void SetAsInteger(int32_t value) override;
  void SetAsLargeInt(int64_t value) override;
  void SetAsFloat(double value) override;
  void SetAsDateTime(TDateTime value) override;
};

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(std::string name) : TFloatField(std::move(name), ftCurrency) {}
};

class TBooleanField : public TField {
 public:
  explicit TBooleanField(std::string name) : TField(std::move(name), ftBoolean) {}
  std::string AsString() const override;
  int32_t AsInteger() const override;
  int64_t AsLargeInt() const override;
  bool AsBoolean() const override;
  void SetAsString(const std::string& value) override;
  void SetAsInteger(int32_t value) override;
  void SetAsLargeInt(int64_t value) override;
  void SetAsBoolean(bool value) override;
};

// Date and time kinds keep a day count (with its fraction) as a double.
class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(std::string name, TFieldType type = ftDateTime) : TField(std::move(name), type) {}
  std::string AsString() const override;
  int32_t AsInteger() const override;
  double AsFloat() const override;
  TDateTime AsDateTime() const override;
  void SetAsString(const std::string& value) override;
  void SetAsFloat(double value) override;
  void SetAsDateTime(TDateTime value) override;
};

// A whole day: a time of day set into it is dropped.
class TDateField : public TDateTimeField {
 public:
  explicit TDateField(std::string name) : TDateTimeField(std::move(name), ftDate) {}
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  void SetAsDateTime(TDateTime value) override;
};

// A time of day: texts are read and written under the long time format.
class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(std::string name) : TDateTimeField(std::move(name), ftTime) {}
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  void SetAsDateTime(TDateTime value) override;
};

class TBlobField : public TField {
 public:
  explicit TBlobField(std::string name, TFieldType type = ftBlob) : TField(std::move(name), type) {}
};

class TMemoField : public TStringField {
 public:
  explicit TMemoField(std::string name) : TStringField(std::move(name), 0, ftMemo) {}
};

// Makes a field of the class that goes with the kind.
std::unique_ptr<TField> MakeField(const std::string& name, TFieldType type, int size = 0);

// Cuts a UTF-8 text to its first count characters, never splitting one.
std::string CutToChars(const std::string& text, int count);

// A dataset: fields, a current record, navigation and editing. Subclasses supply
// the storage through the Internal* hooks.
class TDataSet {
 public:
  TDataSet() = default;
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;
  virtual ~TDataSet();

  std::string Name;

  void Open();
  void Close();
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool active) { active ? Open() : Close(); }
  TDataSetState State() const { return state_; }

  void First();
  void Next();
  void Last();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty();
  virtual int RecordCount();

  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int index) const;
  // By name without regard to case (a-z/A-Z), in constant time; the first field
  // of that name when several share it. FindField gives nullptr when there is
  // none, FieldByName raises.
  TField* FindField(std::string_view name) const;
  TField* FieldByName(std::string_view name) const;

  // The current record's values, one per field.
  const std::vector<TValue>& ActiveBuffer() const { return buffer_; }

  // How a text is stored in a field of the given width: cut to the width by
  // default; buffers also drop trailing blanks.
  virtual std::string AdjustText(const TField& field, const std::string& text) const;

 protected:
  friend class TField;

  // Open the storage and create the fields (AddField). Close releases them.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  // Move to the first, next or last record and load it into the buffer; false
  // when there is none.
  virtual bool InternalFirst() = 0;
  virtual bool InternalNext() = 0;
  virtual bool InternalLast();
  // Fill a new record's values (default: no value in any field).
  virtual void InternalInitRecord(std::vector<TValue>& values);
  // Store the buffer: as a new record (appended or inserted) or over the current
  // one. Afterwards the new record is the current one.
  virtual void InternalPost(bool is_new, bool append);
  // Remove the current record and load the next one (false when none follows).
  virtual bool InternalDelete();
  // Load the current record again into the buffer (after Cancel).
  virtual void InternalRefresh();
  // Whether the storage accepts changes.
  virtual bool CanModify() const { return true; }

  TField* AddField(std::unique_ptr<TField> field);
  TField* AddField(const std::string& name, TFieldType type, int size = 0);
  void ClearFields();
  std::vector<TValue>& Buffer() { return buffer_; }
  void SetEof(bool eof) { eof_ = eof; }
  void CheckActive() const;
  void CheckBrowse();

 private:
  std::vector<std::unique_ptr<TField>> fields_;
  // The fields by name without regard to case: an open-addressing table of
  // field positions (-1 for a free slot), its size a power of two at least
  // twice the number of fields, so that a look-up neither copies nor converts
  // the name and probes a slot or two.
  std::vector<int> by_name_;
  void IndexField(int index);
  std::vector<TValue> buffer_;
  TDataSetState state_ = dsInactive;
  bool eof_ = true;
  bool bof_ = true;
  bool appending_ = false;
};
