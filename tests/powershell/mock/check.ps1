# What Windows PowerShell 5.1 would refuse: a parse error, or syntax, commands and parameters that
# came with PowerShell 6 or 7. Found problems are appended to <TOVRA_PS_LOG>/violations.txt.
param([string]$Path)

$text = [System.IO.File]::ReadAllText($Path)
$tokens = $null
$parseErrors = $null
$ast = [System.Management.Automation.Language.Parser]::ParseInput($text, [ref]$tokens, [ref]$parseErrors)
$problems = New-Object System.Collections.Generic.List[string]
foreach ($e in $parseErrors) { $problems.Add("line $($e.Extent.StartLineNumber): $($e.Message)") }

$newTokens = @('QuestionQuestion', 'QuestionQuestionEquals', 'QuestionDot', 'QuestionLBracket', 'AndAnd', 'OrOr', 'Clean')
foreach ($t in $tokens) {
  if ($newTokens -contains [string]$t.Kind) { $problems.Add("line $($t.Extent.StartLineNumber): '$($t.Text)' needs PowerShell 7") }
}
$newNodes = @('TernaryExpressionAst', 'PipelineChainAst')
foreach ($n in $ast.FindAll({ $true }, $true)) {
  if ($newNodes -contains $n.GetType().Name) { $problems.Add("line $($n.Extent.StartLineNumber): '$($n.Extent.Text)' needs PowerShell 7") }
}

# Commands and parameters Windows PowerShell 5.1 does not have.
$newCommands = @('Get-Error', 'Join-String', 'Test-Json', 'Get-Uptime', 'ConvertFrom-Markdown', 'Remove-Alias',
  'Remove-Service', 'Get-ExperimentalFeature', 'Enable-ExperimentalFeature', 'Clear-RecycleBin', 'Get-PSHostProcessInfo')
$newParameters = @{
  'ForEach-Object' = @('Parallel', 'ThrottleLimit', 'AsJob')
  'ConvertFrom-Json' = @('AsHashtable', 'Depth', 'NoEnumerate')
  'ConvertTo-Json' = @('AsArray', 'EnumsAsStrings', 'EscapeHandling')
  'Get-Content' = @('AsByteStream')
  'Set-Content' = @('AsByteStream')
  'Add-Content' = @('AsByteStream')
  'Sort-Object' = @('Top', 'Bottom', 'Stable')
  'Select-String' = @('Raw', 'NoEmphasis')
  'Split-Path' = @('Extension', 'LeafBase')
  'Get-Date' = @('AsUTC', 'UnixTimeSeconds')
  'Invoke-WebRequest' = @('SkipCertificateCheck', 'Authentication', 'SslProtocol')
  'Invoke-RestMethod' = @('SkipCertificateCheck', 'Authentication', 'SslProtocol')
  'Test-Connection' = @('TargetName')
  'Get-Random' = @('Shuffle')
}
foreach ($command in $ast.FindAll({ param($n) $n -is [System.Management.Automation.Language.CommandAst] }, $true)) {
  $name = $command.GetCommandName()
  if (-not $name) { continue }
  if ($newCommands -contains $name) { $problems.Add("line $($command.Extent.StartLineNumber): $name needs PowerShell 7") }
  foreach ($key in $newParameters.Keys) {
    if ($name -ine $key) { continue }
    foreach ($element in $command.CommandElements) {
      if ($element -isnot [System.Management.Automation.Language.CommandParameterAst]) { continue }
      foreach ($p in $newParameters[$key]) {
        # PowerShell takes any unambiguous prefix of a parameter name.
        if ($p.StartsWith($element.ParameterName, [System.StringComparison]::OrdinalIgnoreCase) -and $element.ParameterName.Length -ge 3) {
          $problems.Add("line $($command.Extent.StartLineNumber): $name -$($element.ParameterName) needs PowerShell 7")
        }
      }
    }
  }
}

if ($problems.Count -gt 0) {
  $report = "In the script of $($Path):`n  " + ($problems -join "`n  ") + "`n"
  [System.IO.File]::AppendAllText((Join-Path $env:TOVRA_PS_LOG 'violations.txt'), $report)
}
