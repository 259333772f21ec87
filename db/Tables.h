#pragma once
// The four tables of the worklist database, each a plain record that owns
// its CREATE statement. The worklist service fills and reads them; the
// panel only creates them, and inserts the default administrator.

#include <string>

class SQLdb;

// Scheduled examinations, one row per accession number.
class WorklistDB {
 public:
  static constexpr const char* CreateStatement =
      "CREATE TABLE Worklist (PatientID VARCHAR(64),PatientName VARCHAR(128),PatientBD VARCHAR(8),"
      "PatientSex VARCHAR(16),ReferringPhysician VARCHAR(64),AccessionNumber VARCHAR(16) PRIMARY KEY,"
      "MedicalAlerts VARCHAR(64),ReasonForProcedure VARCHAR(64),CurrentLocation VARCHAR(64),"
      "StudyInstanceUID VARCHAR(64),RequestedProcedureDescription VARCHAR(64),Modality VARCHAR(16),"
      "InstitutionName VARCHAR(64),SPSDate VARCHAR(8),SPSStartTime VARCHAR(16),PerformingPhysician VARCHAR(64),"
      "SPSDescription VARCHAR(64),SPSID VARCHAR(32),SPSStatus VARCHAR(16),ScheduledStation VARCHAR(16),"
      "RequestedProcedureID VARCHAR(16),SOPInstanceUID VARCHAR(64),RequestedProcedurePriority VARCHAR(8));";

  // True when the CREATE statement ran without error.
  static bool CreateTable(SQLdb& db);

  std::string PatientID, PatientName, PatientBD, PatientSex, ReferringPhysician, AccessionNumber;
  std::string MedicalAlerts, ReasonForProcedure, CurrentLocation, StudyInstanceUID;
  std::string RequestedProcedureDescription, Modality, InstitutionName, SPSDate, SPSStartTime;
  std::string PerformingPhysician, SPSDescription, SPSID, SPSStatus, ScheduledStation;
  std::string RequestedProcedureID, SOPInstanceUID, RequestedProcedurePriority;
};

// The service's user accounts with their rights.
class UserDB {
 public:
  static constexpr const char* CreateStatement =
      "CREATE TABLE Users (UserName VARCHAR(64) PRIMARY KEY,PassWord VARCHAR(64),Rights INTEGER);";

  static bool CreateTable(SQLdb& db);
  // Inserts this user unless one of the same name exists. False, without a
  // log line, when it exists; false with two log lines when the insert failed.
  bool Insert(SQLdb& db) const;

  std::string UserName;
  std::string PassWord;
  int Rights = 0;
};

// Referring physicians.
class RefDB {
 public:
  static constexpr const char* CreateStatement =
      "CREATE TABLE Referrers (Name VARCHAR(64) PRIMARY KEY,Address VARCHAR(64),Phone VARCHAR(16),Email VARCHAR(32));";

  static bool CreateTable(SQLdb& db);

  std::string Name, Address, Phone, Email;
};

// Numbered study descriptions per modality.
class DescDB {
 public:
  static constexpr const char* CreateStatement =
      "CREATE TABLE StudyDescription (Code INTEGER PRIMARY KEY,Modality VARCHAR(16),Description VARCHAR(64));";

  static bool CreateTable(SQLdb& db);

  int Code = 0;
  std::string Modality, Description;
};
