# Switches one startup entry off the way Task Manager does: its startup-approval values get the
# flag 3, its Run values stay. Run commands and switched-off tasks are first copied to a backup
# key of its own. Each step records its failure and the next step still runs.
$ErrorActionPreference = 'Continue'
$name = '__NAME__'
$flag = 3

$cv = 'SOFTWARE\Microsoft\Windows\CurrentVersion'
# Each approval key with the place whose entries it switches: the Run keys, the 32-bit Run key of
# the machine (under WOW6432Node; only the approval key is called Run32), and the startup folder,
# whose values are named after the shortcut file. A marker is created only for an entry found in
# that very place; a value already there is switched whatever its place.
$approvedKeys = @(
  @("HKCU:\$cv\Explorer\StartupApproved\Run", "HKCU:\$cv\Run", $name),
  @("HKLM:\$cv\Explorer\StartupApproved\Run", "HKLM:\$cv\Run", $name),
  @("HKCU:\$cv\Explorer\StartupApproved\Run32", $null, $name),
  @("HKLM:\$cv\Explorer\StartupApproved\Run32", "HKLM:\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Run", $name),
  @("HKCU:\$cv\Explorer\StartupApproved\StartupFolder", $null, (($name -replace '\.lnk$', '') + '.lnk')))
$runScopes = @(@('HKCU_Run', "HKCU:\$cv\Run"), @('HKLM_Run', "HKLM:\$cv\Run"),
  @('HKLM_Run32', 'HKLM:\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Run'))

# Registry keys are opened through .NET so that no name is ever read as a wildcard.
function Open-Key([string]$Path, [bool]$Writable = $false) {
  $hive, $sub = $Path -split ':\\', 2
  $root = if ($hive -eq 'HKLM') { [Microsoft.Win32.Registry]::LocalMachine } else { [Microsoft.Win32.Registry]::CurrentUser }
  $root.OpenSubKey($sub, $Writable)
}
function Test-Value($Key, [string]$ValueName) {
  ($null -ne $Key) -and (@($Key.GetValueNames()) -icontains $ValueName)
}
function Get-RawValue($Key, [string]$ValueName) {
  $Key.GetValue($ValueName, $null, [Microsoft.Win32.RegistryValueOptions]::DoNotExpandEnvironmentNames)
}

function New-List { ,(New-Object System.Collections.Generic.List[string]) }
$runPresent = New-List; $backedUp = New-List; $disabledTasks = New-List; $modified = New-List; $errors = New-List

foreach ($scope in $runScopes) {
  if (Test-Value (Open-Key $scope[1]) $name) { $runPresent.Add($scope[1]) }
}

$safeName = $name -replace '[\\/:*?"<>|]', '_'
$backupPath = "SOFTWARE\Tovra\StartupBackups\$safeName"
$backup = $null
try { $backup = [Microsoft.Win32.Registry]::CurrentUser.CreateSubKey($backupPath) }
catch { $errors.Add("backup-create: $($_.Exception.Message)") }
foreach ($scope in $runScopes) {
  try {
    $run = Open-Key $scope[1]
    if (Test-Value $run $name) {
      $backup.SetValue($scope[0], [string](Get-RawValue $run $name), [Microsoft.Win32.RegistryValueKind]::String)
      $modified.Add("backup:$($scope[0])"); $backedUp.Add($scope[0])
    }
  } catch { $errors.Add("backup-$($scope[0]): $($_.Exception.Message)") }
}

foreach ($approved in $approvedKeys) {
  $path, $source, $valueName = $approved
  try {
    $key = Open-Key $path
    # Opened for writing only when there is something to write (HKLM needs the rights).
    if (Test-Value $key $valueName) {
      $bytes = [byte[]]$key.GetValue($valueName)
      if ($bytes.Length -lt 12) { $wide = New-Object byte[] 12; [Array]::Copy($bytes, $wide, $bytes.Length); $bytes = $wide }
      $bytes[0] = $flag
      (Open-Key $path $true).SetValue($valueName, $bytes, [Microsoft.Win32.RegistryValueKind]::Binary)
      $modified.Add("${path}:flipped")
    } elseif ($source -and (Test-Value (Open-Key $source) $name)) {
      $marker = New-Object byte[] 12; $marker[0] = $flag
      $hive, $sub = $path -split ':\\', 2
      $root = if ($hive -eq 'HKLM') { [Microsoft.Win32.Registry]::LocalMachine } else { [Microsoft.Win32.Registry]::CurrentUser }
      $root.CreateSubKey($sub).SetValue($valueName, $marker, [Microsoft.Win32.RegistryValueKind]::Binary)
      $modified.Add("${path}:created")
    }
  } catch { $errors.Add("${path}: $($_.Exception.Message)") }
}

function Disable-Task($Task) {
  try {
    $Task | Disable-ScheduledTask -ErrorAction Stop | Out-Null
    $modified.Add("ScheduledTask:$($Task.TaskName)")
    $disabledTasks.Add("$($Task.TaskPath)$($Task.TaskName)")
  } catch { $errors.Add("ScheduledTask $($Task.TaskName): $($_.Exception.Message)") }
}
try {
  Import-Module ScheduledTasks -ErrorAction Stop
  if ($name.ToLowerInvariant().Contains('onedrive')) {
    try { foreach ($task in @(Get-ScheduledTask -TaskPath '\Microsoft\Windows\OneDrive\')) { Disable-Task $task } }
    catch { $errors.Add("ScheduledTask-OneDrive: $($_.Exception.Message)") }
  }
  # Only a task of exactly this name (or this name without ".exe") is taken, never a pattern.
  try {
    $plain = if ($name -match '\.exe$') { $name.Substring(0, $name.Length - 4) } else { $name }
    $match = @(Get-ScheduledTask | Where-Object { $_.TaskName -ieq $name -or $_.TaskName -ieq $plain }) | Select-Object -First 1
    if ($null -ne $match) { Disable-Task $match }
  } catch { $errors.Add("ScheduledTask-generic: $($_.Exception.Message)") }
} catch { $errors.Add("ScheduledTask: $($_.Exception.Message)") }

if ($disabledTasks.Count -gt 0 -and $null -ne $backup) {
  try {
    $backup.SetValue('ScheduledTasks', ($disabledTasks -join '|'), [Microsoft.Win32.RegistryValueKind]::String)
    $modified.Add('backup:ScheduledTasks')
  } catch { $errors.Add("backup-tasks: $($_.Exception.Message)") }
}

ConvertTo-Json -Compress -Depth 5 -InputObject ([ordered]@{
  action = 'disable'; name = $name; flag = $flag; run_present = @($runPresent)
  backed_up_scopes = @($backedUp); disabled_tasks = @($disabledTasks); modified = @($modified)
  errors = @($errors); found = ($modified.Count -gt 0)
})
